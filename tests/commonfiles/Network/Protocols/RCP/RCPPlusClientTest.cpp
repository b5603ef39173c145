#include "Network/Protocols/RCP/QVRCPPlusClient.h"
#include "support/LogCapture.h"
#include "support/Places.h"
#include "support/TcpPeer.h"

using testing::HasSubstr;

namespace
{

constexpr uint32_t kPatienceMs = test::kPatience.count();

std::string Response(const std::string& body, const std::string& status = "200 OK")
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class RCPPlusClient : public testing::Test
{
protected:
    RCPPlusClient() { client.SetAddress("127.0.0.1", device.Port()); }

    // Answers the request's header.
    std::string Exchange(const TRCPPlusCommand& command, const std::string& response)
    {
        EXPECT_TRUE(client.SendCommand(command));
        const test::TcpPeer connection = device.Accept();
        const std::string request = connection.ReceiveHeader();
        EXPECT_FALSE(client.ReadReply(reply, result));
        connection.Send(response);
        EXPECT_TRUE(client.WaitReply(reply, result, kPatienceMs));
        return request;
    }

    test::TcpListener device;
    CQVRCPPlusClient client;
    TRCPPlusCommand reply;
    TRCPResult result;
};

TEST_F(RCPPlusClient, WritesOnlyTheFieldsThatAreGiven)
{
    const std::pair<TRCPPlusCommand, std::string> cases[] = {
        {{0x01c0}, "command=0x01c0&type=F_FLAG&direction=READ"},
        {{0xBF6, RCPType::Octets, RCPDirection::Write, 2, "0x03", "me", 31},
         "command=0x0bf6&type=P_OCTET&direction=WRITE&num=2&idstring=me&payload=0x03&sessionid=0x0000001f"},
        {{1, RCPType{3}, RCPDirection{2}}, "command=0x0001&type=&direction="}};
    for (const auto& [command, query] : cases)
        EXPECT_THAT(Exchange(command, Response("")), testing::StartsWith("GET /rcp.xml?" + query + " HTTP/1.1\r\n"));
}

TEST_F(RCPPlusClient, SendsItsCredentialsUnaskedAndDoesNotLogThem)
{
    const test::LogCapture log(LogLevel::Debug);
    client.SetAuthentication(true, "service", "secret");
    EXPECT_THAT(Exchange({}, Response("")), HasSubstr("Authorization: Basic c2VydmljZTpzZWNyZXQ=\r\n"));
    EXPECT_TRUE(log.Contains("Authorization"));
    EXPECT_FALSE(log.Contains("c2VydmljZ"));
    client.SetAuthentication(false, "service", "secret");
    EXPECT_THAT(Exchange({}, Response("")), testing::Not(HasSubstr("Authorization")));
}

TEST_F(RCPPlusClient, ReadsTheEchoAndTheResult)
{
    Exchange({}, Response("\r\n<rcp><command><hex>0x01db</hex><dec>475</dec></command><type>T_DWORD</type>"
                          "<direction>WRITE</direction><num>3</num><idstring>me</idstring><payload>0x0102</payload>"
                          "<sessionid>0x2a5b</sessionid><result><hex>0xfffffffe</hex></result></rcp>"));
    EXPECT_EQ(reply, (TRCPPlusCommand{0x01db, RCPType::DWord, RCPDirection::Write, 3, "102", "me", 0x2a5b}));
    EXPECT_EQ(result, (TRCPResult{0, 0xfffffffe}));

    const std::pair<std::string, TRCPResult> cases[] = {
        {Response("<rcp><result><err>0x40</err><hex>0x1</hex></result></rcp>"), {0x40}},
        {Response("<rcp><result><hex>2a</hex><str>on</str></result></rcp>"), {0, 0, "on"}},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: "
         "chunked\r\n\r\n7\r\n<rcp><r\r\n23\r\nesult><hex>0x7</hex></result></rcp>\r\n0\r\n\r\n",
         {0, 7}},
        {Response("<rcp><result><hex>0x1</hex></result></rcp>", "401 Unauthorized"), {}},
        {Response("<rcp></rcp>"), {}},
        {Response(""), {}}};
    for (const auto& [response, expected] : cases)
    {
        Exchange({}, response);
        EXPECT_EQ(result, expected) << response;
    }
}

TEST_F(RCPPlusClient, GivesUpOnADeviceThatIsSilentOrGone)
{
    ASSERT_TRUE(client.SendCommand({}));
    EXPECT_FALSE(client.WaitReply(reply, result, 50));
    device.Accept().Close();
    EXPECT_FALSE(client.WaitReply(reply, result, platform::kWaitForever));

    client.SetAddress("127.0.0.1", device.Port(), RCPMode{2});
    EXPECT_FALSE(client.SendCommand({}));
    client.SetAddress("127.0.0.1", test::FreePort());
    EXPECT_FALSE(client.SendCommand({}));
}

} // namespace
