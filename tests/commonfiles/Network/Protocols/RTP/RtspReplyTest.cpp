/*
 * Checks how a reply's bytes are split into status, fields and body. A table pairs raw replies
 * with what each accessor must return, and one test runs every row through RtspReply::Read. A
 * second test builds a reply directly from a header block, where a body is announced but not
 * there.
 */
#include "Network/Protocols/RTP/RtspReply.h"

#include <gtest/gtest.h>

namespace
{

struct ReplyCase
{
    const char* what;
    std::string_view bytes;
    // When false, Read must return nothing, and the members after this one are neither set nor
    // compared.
    bool whole; // the header block is all there
    int status; // 0: no status line
    std::string_view session;
    // Empty when the field is absent, is no number or is negative.
    std::optional<size_t> contentLength;
    // An empty text means that no body is announced; no value means that one is announced but has
    // not come in full, as with 100 bytes promised and 5 there.
    std::optional<std::string_view> body;
};

const ReplyCase kReplies[]{
    {"an accepted reply", "RTSP/1.0 200 OK\r\nCSeq: 2\r\nSession: 12345;timeout=60\r\n\r\n", true, 200, "12345;timeout=60",
     std::nullopt, ""},
    {"a reason in another case", "RTSP/1.0 200 Ok\r\n\r\n", true, 200, "", std::nullopt, ""},
    {"no reason at all", "RTSP/1.0 200\r\n\r\n", true, 200, "", std::nullopt, ""},
    {"a refusal", "RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n", true, 401, "", std::nullopt, ""},
    {"an option that is not supported", "RTSP/1.0 551 Option not supported\r\n\r\n", true, 551, "", std::nullopt, ""},
    {"a tunnel's HTTP answer", "HTTP/1.0 200 OK\r\nContent-Type: application/x-rtsp-tunnelled\r\n\r\n", true, 200, "",
     std::nullopt, ""},
    {"200 OK further down is no acceptance", "RTSP/1.0 404 Not Found\r\nX-Note: RTSP/1.0 200 OK\r\n\r\n", true, 404, "",
     std::nullopt, ""},
    {"a status of four digits", "RTSP/1.0 2000 OK\r\n\r\n", true, 0, "", std::nullopt, ""},
    {"no protocol", "200 OK\r\n\r\n", true, 0, "", std::nullopt, ""},
    {"lower-case fields", "RTSP/1.0 200 OK\r\nsession:  777 \r\ncontent-length: 4\r\n\r\nv=0\n", true, 200, "777", 4, "v=0\n"},
    {"line ends without CR", "RTSP/1.0 200 OK\nSESSION: 9\nContent-Length: 0\n\n", true, 200, "9", 0, ""},
    {"a cut reply", "RTSP/1.0 200 OK\r\nContent-Length: 10\r\n", false},
    {"a Content-Length longer than what came", "RTSP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nv=0\r\n", true, 200, "", 100,
     std::nullopt},
    {"a Content-Length that is no number", "RTSP/1.0 200 OK\r\nContent-Length: many\r\n\r\nv=0", true, 200, "", std::nullopt, ""},
    {"a negative Content-Length", "RTSP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", true, 200, "", std::nullopt, ""},
};

TEST(RtspReplyTest, ReadsTheStatusAndTheFieldsOfEachReply)
{
    for (const ReplyCase& example : kReplies)
    {
        SCOPED_TRACE(example.what);
        const std::optional<RtspReply> reply = RtspReply::Read(example.bytes);
        ASSERT_EQ(reply.has_value(), example.whole);
        // A cut reply has nothing more to compare, and reading through the empty optional would be
        // undefined.
        if (!reply)
            continue;
        EXPECT_EQ(reply->GetStatus(), example.status);
        // Follows from the number alone, so "Ok" or a missing reason is accepted just like "OK".
        EXPECT_EQ(reply->IsOk(), example.status == RtspReply::kOk);
        EXPECT_EQ(reply->GetField("Session"), example.session);
        EXPECT_EQ(reply->GetContentLength(), example.contentLength);
        EXPECT_EQ(reply->GetBody(), example.body);
    }
}

TEST(RtspReplyTest, AHeaderBlockAloneLooksForNoBody)
{
    // The constructor takes the header block as it is: the length of 12 can still be asked for, so
    // a caller can fetch the body separately.
    const RtspReply reply("RTSP/1.0 200 OK\r\nContent-Length: 12\r\n\r\n");
    EXPECT_TRUE(reply.IsOk());
    EXPECT_EQ(reply.GetBodyLength(), 12u);
    EXPECT_EQ(reply.GetBody(), std::nullopt);
}

} // namespace
