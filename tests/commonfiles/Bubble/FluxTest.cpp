#include "Bubble/QVFluxBasic.h"
#include "Network/QVSocket.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "support/App/TestApp.h"
#include "support/Bubbles/Bubbles.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{

// The test steps it by hand.
class ScriptedFlux : public CQVFluxBasic
{
public:
    bool accepts = false;
    bool sends = false;
    int connects = 0;
    int disconnects = 0;

private:
    bool Connect() override
    {
        ++connects;
        return accepts;
    }

    bool Disconnect() override { return ++disconnects; }

    bool Process() override
    {
        if (sends)
        {
            SetConnected(true);
            RestartTimeout();
            GetDistributor()->Add(test::NumberedBubble(0));
        }
        return sends;
    }
};

class Flux : public testing::Test
{
protected:
    // The seconds that pass until the counter moves.
    int SecondsUntil(const int& counter)
    {
        const int before = counter;
        for (int seconds = 1; seconds <= 1000; ++seconds)
        {
            m_clock.Advance(1s);
            m_flux.ThreadStep();
            m_flux.ThreadStep();
            if (counter != before)
                return seconds;
        }
        return -1;
    }

    std::vector<int> Events() const
    {
        std::vector<int> events;
        for (const test::TestApp::Audit& audit : m_app.GetAudits())
            events.push_back(static_cast<int>(audit.event));
        return events;
    }

    test::TestApp m_app;
    platform::TestClock m_clock{platform::TestClock::Mode::Frozen};
    ScriptedFlux m_flux;
};

TEST_F(Flux, ARefusingDeviceIsTriedRarelyAfter61AttemptsUntilDataComes)
{
    m_flux.ThreadStep();
    for (int attempt = 1; attempt <= 62; ++attempt)
        ASSERT_EQ(SecondsUntil(m_flux.connects), attempt <= 60 ? 1 : 300) << attempt;
    EXPECT_EQ(m_flux.GetState(), FluxState::Connecting);
    EXPECT_TRUE(Events().empty());

    m_flux.accepts = m_flux.sends = true;
    EXPECT_EQ(SecondsUntil(m_flux.connects), 300);
    EXPECT_EQ(SecondsUntil(m_flux.disconnects), -1);
    m_flux.GetConnectionPoint().ReadIn();
    EXPECT_EQ(m_flux.GetConnectionPoint().GetValue(), 1);

    m_flux.sends = false;
    EXPECT_EQ(SecondsUntil(m_flux.disconnects), 30);
    EXPECT_EQ(m_flux.GetDistributor()->GetCount(), 0);
    m_flux.GetConnectionPoint().ReadIn();
    EXPECT_EQ(m_flux.GetConnectionPoint().GetValue(), 0);
    EXPECT_EQ(SecondsUntil(m_flux.connects), 1);
    EXPECT_EQ(Events(), (std::vector{203, 204}));
}

TEST_F(Flux, ASilentDeviceIsDroppedAfter30SecondsWithoutAnEvent)
{
    m_flux.accepts = true;
    m_flux.ThreadStep();
    for (int attempt = 1; attempt <= 61; ++attempt)
    {
        ASSERT_EQ(SecondsUntil(m_flux.disconnects), 30) << attempt;
        ASSERT_EQ(SecondsUntil(m_flux.connects), attempt < 60 ? 1 : 300) << attempt;
    }
    EXPECT_TRUE(Events().empty());
}

class TcpFlux : public CQVFluxBasic
{
public:
    explicit TcpFlux(uint16_t port) : CQVFluxBasic(FluxKind::Video), m_port(port) { WakeOn(m_socket.GetWakeSource()); }
    ~TcpFlux() override { Stop(); }

    std::atomic<bool> hangs{false};
    std::atomic<bool> connecting{false};
    std::atomic<int> refusals{0};

private:
    bool Connect() override
    {
        connecting = true;
        const bool connected =
            hangs ? CQVThread::Sleep(kWaitForever) : m_socket.Create() && m_socket.Connect(m_port, "127.0.0.1", 60'000);
        if (!connected)
            m_socket.Close();
        connecting = false;
        refusals += !connected;
        return connected;
    }

    bool Disconnect() override
    {
        EXPECT_FALSE(connecting);
        m_socket.Close();
        return true;
    }

    bool Process() override
    {
        if (CQVBuffer data; !m_socket.ReadAll(data))
            return false;
        SetConnected(true);
        RestartTimeout();
        return true;
    }

    CQVSocket m_socket;
    const uint16_t m_port;
};

TEST_F(Flux, LivesThroughAPeerThatRefusesThenSendsThenFallsSilent)
{
    const uint16_t port = test::FreePort();
    TcpFlux flux(port);
    flux.SetName("Cam");
    flux.SetChannel(2);
    flux.Stop();
    ASSERT_TRUE(flux.Start() && flux.Start());
    ASSERT_TRUE(test::WaitUntil([&] { return flux.refusals == 1; }));

    CQVSocket camera;
    ASSERT_TRUE(camera.Create(port) && camera.Listen());
    ASSERT_TRUE(test::WaitUntil([&] {
        m_clock.Advance(10ms);
        const auto lock = camera.GetClients().Lock();
        return !camera.GetClients().IsEmpty() && camera.GetClients().GetAt(0)->SendText("frame");
    }));
    ASSERT_TRUE(test::WaitUntil([&] { return m_app.CountAudits(AuditEvent::StreamConnected) == 1; }));

    flux.hangs = true;
    ASSERT_TRUE(test::WaitUntil([&] {
        m_clock.Advance(1s);
        return flux.connecting.load();
    }));
    flux.Stop();
    EXPECT_EQ(flux.GetState(), FluxState::Disconnected);
    EXPECT_EQ(Events(), (std::vector{201, 203, 204, 202}));
    EXPECT_EQ(m_app.GetAudits().back().texts, std::vector<std::string>{"Cam - 2"});
}

TEST_F(Flux, KeepsItsIdentityThroughSavingAndCopying)
{
    m_flux.SetName("Mic");
    m_flux.SetStored(true);
    m_flux.GetStoreSettings() = {false, 60, 4'000'000'000, "/video"};
    CQVTVX tree;
    CQVConfigFile file;
    m_flux.SaveTVX(tree);
    m_flux.SaveXML(file);
    EXPECT_EQ(tree.GetIntOr("STORE_USEGLOBAL", 9), 0);

    CQVFluxBasic loaded, fromXml, copied;
    loaded.LoadTVX(tree);
    fromXml.LoadXML(file);
    copied.CopySettings(m_flux, true);
    for (const CQVFluxBasic* flux : {&loaded, &fromXml, &copied})
    {
        EXPECT_EQ(flux->GetLabel(), "Mic");
        EXPECT_EQ(flux->GetDistributor()->GetStreamGUID(), m_flux.GetGUID());
        EXPECT_EQ(flux->GetConnectionPoint().GetGUID(), m_flux.GetConnectionPoint().GetGUID());
        EXPECT_EQ(flux->GetConnectionPoint().GetOwnerGUID(), m_flux.GetGUID());
        EXPECT_EQ(flux->IsStored() && flux->GetStoreSettings() == m_flux.GetStoreSettings(), flux != &copied);
    }

    CQVTVX empty;
    loaded.LoadTVX(empty);
    EXPECT_EQ(loaded.GetGUID(), m_flux.GetGUID());
    EXPECT_EQ(loaded.GetStoreSettings().path, "/video");
}

} // namespace
