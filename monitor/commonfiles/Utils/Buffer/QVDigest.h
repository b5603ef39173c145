// MD5 and Base64, over OpenSSL.
#pragma once

#include <string>
#include <string_view>

namespace Monitor
{

class TMD5Context
{
public:
    void Update(std::string_view bytes) { m_input += bytes; }
    std::string FinalHex() const; // 32 lower-case digits

private:
    std::string m_input; // only short texts are hashed
};

std::string MD5Hex(std::string_view bytes);
std::string Base64Encode(std::string_view bytes); // on one line, with padding

} // namespace Monitor
