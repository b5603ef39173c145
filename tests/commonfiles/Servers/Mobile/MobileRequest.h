// A request of the mobile protocol as a client writes it, big-endian, for tests that play the client: the header, in session
// kSession or outside any, then the fields.
#pragma once

#include "System/Buffer/ByteIO.h"

#include <string>

class MobileRequest
{
public:
    static constexpr int32_t kSession = 1; // the one that LogIn opens

    explicit MobileRequest(uint8_t code, bool inSession = false)
    {
        Write().Text("ozku").U8(2).U8(inSession ? 1 : 0);
        if (inSession)
            Write().I32(kSession);
        Write().U8(code);
    }

    MobileRequest& Byte(uint8_t value) { return Write().U8(value), *this; }
    MobileRequest& Int16(int16_t value) { return Write().I16(value), *this; }
    MobileRequest& Int32(int32_t value) { return Write().I32(value), *this; }
    MobileRequest& Int64(int64_t value) { return Write().I64(value), *this; }
    MobileRequest& Text(std::string_view text) { return Write().U16(static_cast<uint16_t>(text.size())).Text(text), *this; }
    MobileRequest& Zeros(size_t count) { return m_bytes.Append(std::vector<uint8_t>(count, 0)), *this; }

    const CQVBuffer& GetBytes() const { return m_bytes; }
    operator std::string() const { return std::string(m_bytes.GetText()); }

    // What a client sends first: a login, and the opening of session kSession, answered with kLogInAnswerSize bytes in all.
    static constexpr size_t kLogInAnswerSize = 8 + 12;
    static CQVBuffer LogIn(std::string_view user, std::string_view password)
    {
        CQVBuffer bytes(MobileRequest(0).Text(user).Text(password).GetBytes());
        bytes.Append(MobileRequest(3).Byte(0).Int32(kSession).GetBytes());
        return bytes;
    }

private:
    ByteWriter Write() { return ByteWriter(m_bytes, std::endian::big); }

    CQVBuffer m_bytes;
};
