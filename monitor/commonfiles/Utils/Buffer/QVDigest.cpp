#include "monitor/commonfiles/Utils/Buffer/QVDigest.h"

#include "monitor/commonfiles/Text/QVText.h"

#include <array>
#include <openssl/evp.h>

namespace Monitor
{

std::string TMD5Context::FinalHex() const
{
    std::array<unsigned char, 16> digest{};
    EVP_Digest(m_input.data(), m_input.size(), digest.data(), nullptr, EVP_md5(), nullptr);
    std::string text;
    for (const unsigned byte : digest)
        text += FormatString("%02x", byte);
    return text;
}

std::string MD5Hex(std::string_view bytes)
{
    TMD5Context context;
    context.Update(bytes);
    return context.FinalHex();
}

std::string Base64Encode(std::string_view bytes)
{
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
    return text;
}

} // namespace Monitor
