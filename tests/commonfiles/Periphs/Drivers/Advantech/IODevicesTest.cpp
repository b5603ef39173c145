#include "Periphs/Drivers/Advantech/QVModuleIOAdam.h"
#include "Periphs/Drivers/Advantech/QVPeriphAdam.h"
#include "Periphs/Drivers/BlueEyeVideo/QVPeriphBlueEyeVideoBTOP.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/FiberSensys/QVPeriphFiberSensysAPI.h"
#include "Periphs/Drivers/Optex/QVPeriphOptexPIE1.h"
#include "Periphs/QVListPeriphBasic.h"
#include "System/Config/QVTVX.h"
#include "System/Encoding.h"
#include "platform/Clock.h"
#include "support/App/TestApp.h"
#include "support/Child.h"
#include "support/LogCapture.h"
#include "support/TcpPeer.h"

using namespace std::chrono_literals;

namespace
{

using Coils = std::array<bool, 16>;

TEST(IODevices, EachCodeAndEachFoundModelMakesItsClass)
{
    struct Row
    {
        PeriphType code;
        std::string_view className;
        std::string_view name;
        int inputs;
        int outputs;
    };
    for (const Row& row : {Row{0x04010000, "CQVPeriphAdamBasic", "Advantech ADAM (Modbus TCP)", 16, 16},
                           Row{0x04010001, "CQVPeriphAdam6066", "Advantech ADAM-6066", 6, 6},
                           Row{0x04010002, "CQVPeriphAdam6050", "Advantech ADAM-6050", 12, 6},
                           Row{0x04010003, "CQVPeriphAdam6250", "Advantech ADAM-6250", 8, 7},
                           Row{0x04030001, "CQVPeriphBlueEyeVideoBTOP", "BlueEyeVideo BTOP", 0, 0},
                           Row{0x04040001, "CQVPeriphFiberSensysAPI", "Fiber SenSys (API V1.0)", 0, 0},
                           Row{0x04050001, "CQVPeriphOptexPIE1", "Optex PIE-1", 0, 0}})
    {
        SCOPED_TRACE(row.className);
        const auto device = GetDeviceFactory().CreateByType(row.code);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetClassName(), row.className);
        EXPECT_EQ(device->GetTypeCode(), row.code);
        EXPECT_EQ(device->GetTypeName(), row.name);
        EXPECT_FALSE(device->GetDescriptor().HasVideo(0) || device->OffersDefaultParameters());
        device->CreateObjects(true);
        const CQVModuleIOBasic* module = device->GetModuleIOList().GetHead();
        EXPECT_EQ(module != nullptr, row.inputs > 0);
        if (module)
        {
            EXPECT_EQ(module->GetInputs().size(), static_cast<size_t>(row.inputs));
            EXPECT_EQ(module->GetOutputs().size(), static_cast<size_t>(row.outputs));
            EXPECT_EQ(module->GetName(), "I/O " + std::string(row.name));
            EXPECT_EQ(device->GetPort(), CQVPeriphAdamBasic::kModbusPort);
        }
    }

    const auto classOf = [](BrandIndex brand, std::string_view model) {
        const auto device = GetDeviceFactory().CreateByModel(brand, model);
        return device ? std::string(device->GetClassName()) : "null";
    };
    EXPECT_EQ(classOf(BrandIndex::Advantech, "ADAM6066"), "CQVPeriphAdam6066");
    EXPECT_EQ(classOf(BrandIndex::Advantech, "my ADAM6050 B"), "CQVPeriphAdam6050");
    EXPECT_EQ(classOf(BrandIndex::Advantech, "ADAM6250"), "CQVPeriphAdam6250");
    for (const std::string_view other : {"", "ADAM-6050", "adam6050", "ADAM6060"})
        EXPECT_EQ(classOf(BrandIndex::Advantech, other), "null") << other;
    EXPECT_EQ(classOf(BrandIndex::BlueEyeVideo, ""), "CQVPeriphBlueEyeVideoBTOP");
    EXPECT_EQ(classOf(BrandIndex::BlueEyeVideo, "anything"), "CQVPeriphBlueEyeVideoBTOP");
    EXPECT_EQ(classOf(BrandIndex::Optex, "PIE-1"), "null");
    EXPECT_EQ(classOf(BrandIndex::FiberSenSys, "FS"), "CQVPeriphFiberSensysAPI");
    EXPECT_EQ(classOf(BrandIndex::FiberSenSys, ""), "CQVPeriphFiberSensysAPI");
}

// A sensor that the search found keeps the model name that it announced, with its connection, through a save and a load.
TEST(IODevices, AFoundSensorKeepsItsModelNameAndSettings)
{
    CQVListPeriphBasic devices(GetDeviceFactory());
    CQVPeriphBasic& sensor = *devices.AddWithObjects(devices.CreateByModel(BrandIndex::FiberSenSys, "FS"), true);
    EXPECT_EQ(sensor.GetDisplayName(), "Fiber SenSys FS");
    sensor.SetAddress("10.1.2.4");
    sensor.SetCredentials(true, "ann", "secret");

    CQVTVX tree;
    devices.SaveConfig(tree);
    CQVListPeriphBasic loaded(GetDeviceFactory());
    loaded.LoadConfig(tree);
    ASSERT_EQ(loaded.GetSize(), 1);
    const CQVPeriphBasic& again = *loaded.GetAt(0);
    EXPECT_EQ(again.GetClassName(), "CQVPeriphFiberSensysAPI");
    EXPECT_EQ(again.GetDisplayName(), "Fiber SenSys FS");
    EXPECT_EQ(again.GetLabel(), "Fiber SenSys FS : 10.1.2.4:" + std::to_string(sensor.GetPort()));
    EXPECT_EQ(again.GetPassword(), "secret");
    EXPECT_TRUE(again.GetVideoList(0)->IsEmpty() && again.GetModuleIOList().IsEmpty());
}

TEST(IODevices, ACounterKeepsItsSettingsAndAModuleItsPoints)
{
    CQVListPeriphBasic devices(GetDeviceFactory());
    CQVPeriphBasic& counter = *devices.AddWithObjects(devices.CreateByType(CQVPeriphBlueEyeVideoBTOP::kType), true);
    counter.SetAddress("10.1.2.3");
    counter.SetPort(8081);
    counter.SetCredentials(true, "ann", "secret");
    CQVPeriphBasic& module = *devices.AddWithObjects(devices.CreateByType(CQVPeriphAdam6050::kType), true);
    CQVIOBasic& relay = *module.GetModuleIOList().GetHead()->GetOutputs()[5];
    relay.SetName("siren");

    CQVTVX tree;
    devices.SaveConfig(tree);
    CQVListPeriphBasic loaded(GetDeviceFactory());
    loaded.LoadConfig(tree);
    ASSERT_EQ(loaded.GetSize(), 2);
    const CQVPeriphBasic& counterAgain = *loaded.GetAt(0);
    EXPECT_EQ(counterAgain.GetClassName(), "CQVPeriphBlueEyeVideoBTOP");
    EXPECT_EQ(counterAgain.GetLabel(), "BlueEyeVideo BTOP : 10.1.2.3:8081");
    EXPECT_EQ(counterAgain.GetPassword(), "secret");
    const CQVModuleIOBasic& moduleAgain = *loaded.GetAt(1)->GetModuleIOList().GetHead();
    EXPECT_EQ(moduleAgain.GetClassName(), "CQVModuleIOAdam");
    EXPECT_EQ(moduleAgain.GetOutputs()[5]->GetGUID(), relay.GetGUID());
    EXPECT_EQ(moduleAgain.GetOutputs()[5]->GetName(), "siren");
}

// A module of the generic kind, with its 16 inputs and 16 outputs, at a port of the test's.
class AdamModule : public testing::Test
{
protected:
    CQVModuleIOBasic& Add(uint16_t port)
    {
        CQVPeriphBasic& device = *m_devices.AddWithObjects(m_devices.CreateByType(CQVPeriphAdamBasic::kType), true);
        device.SetAddress("127.0.0.1");
        device.SetPort(port);
        return *device.GetModuleIOList().GetHead();
    }

    static void SetOutputs(CQVModuleIOBasic& module, const Coils& coils)
    {
        for (size_t index = 0; index < coils.size(); ++index)
            module.GetOutputs()[index]->SetRawValue(coils[index]);
    }

    static std::optional<Coils> ReadInputs(const CQVModuleIOBasic& module)
    {
        Coils inputs{};
        for (size_t index = 0; index < inputs.size(); ++index)
        {
            if (module.GetInputs()[index]->IsRawUndefined())
                return std::nullopt;
            inputs[index] = module.GetInputs()[index]->GetRawValue() != 0;
        }
        return inputs;
    }

    CQVListPeriphBasic m_devices{GetDeviceFactory()};
};

// The server's coils, as another Modbus master sees and sets them.
class ModbusServer
{
public:
    explicit ModbusServer(const test::Arguments& options = {}) : m_child(test::PythonPeer("modbus_server.py", WithPort(options)))
    {
        EXPECT_TRUE(test::WaitForListener(m_port) && m_client.Connect("127.0.0.1", m_port)) << m_child.Errors();
    }

    uint16_t Port() const { return m_port; }

    std::optional<Coils> Read(uint16_t address)
    {
        Coils coils{};
        return m_client.ReadCoils(address, coils) ? std::optional(coils) : std::nullopt;
    }

    bool Set(uint16_t address, bool on) { return m_client.WriteCoils(address, std::array{on}); }
    size_t CountRefusedWrites() const
    {
        const std::string output = m_child.Output();
        size_t count = 0;
        for (size_t at = output.find("refused write"); at != std::string::npos; at = output.find("refused write", at + 1))
            ++count;
        return count;
    }

private:
    test::Arguments WithPort(test::Arguments options) const
    {
        options.insert(options.begin(), std::to_string(m_port));
        return options;
    }

    uint16_t m_port = test::FreePort();
    test::Child m_child;
    CQVModbusClient m_client;
};

TEST_F(AdamModule, ItsInputsFollowTheCoilsAndItsOutputsDriveThem)
{
    ModbusServer server;
    CQVModuleIOBasic& module = Add(server.Port());
    const Coils outputs{1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    SetOutputs(module, outputs);
    module.GetPeriph()->StartDevice();

    EXPECT_TRUE(test::WaitUntil([&] { return ReadInputs(module) == Coils{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}; }));
    EXPECT_TRUE(test::WaitUntil([&] { return server.Read(CQVModuleIOAdam::kFirstOutputCoil) == outputs; }));
    // On a loaded machine the module may be between two connections at this moment.
    EXPECT_TRUE(test::WaitUntil([&] { return module.IsConnected(); }));

    ASSERT_TRUE(server.Set(3, true));
    EXPECT_TRUE(test::WaitUntil([&] { return module.GetInputs()[3]->GetRawValue() == 1; }));
    module.GetOutputs()[4]->SetRawValue(1);
    module.GetOutputs()[0]->SetRawValue(0);
    EXPECT_TRUE(test::WaitUntil([&] { return server.Read(16) == Coils{0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }));

    // Only the outputs that something drives reach the module.
    module.GetOutputs()[5]->SetRawUndefined(true);
    ASSERT_TRUE(server.Set(16 + 5, true));
    module.GetOutputs()[6]->SetRawValue(1);
    EXPECT_TRUE(test::WaitUntil([&] { return server.Read(16) == Coils{0, 0, 0, 0, 1, 1, 1, 0, 0, 1}; }));
    module.GetPeriph()->StopDevice();
    EXPECT_FALSE(module.IsConnected());
}

// A module whose outputs are locked: it refuses every write, and still answers every read.
TEST_F(AdamModule, ReadsItsInputsWhileTheModuleRefusesItsOutputs)
{
    const test::TestApp app;
    const test::LogCapture log(LogLevel::Warning);
    platform::TestClock clock{platform::TestClock::Mode::Running};
    ModbusServer server({"--refuse-writes"});
    CQVModuleIOBasic& module = Add(server.Port());
    CQVOutputLogic& siren = *module.GetOutputs()[1];
    siren.SetName("siren");
    siren.SetRawValue(1);
    module.GetPeriph()->StartDevice();

    ASSERT_TRUE(test::WaitUntil([&] { return server.CountRefusedWrites() == 1; }));
    EXPECT_TRUE(test::WaitUntil([&] { return module.IsConnected() && ReadInputs(module).has_value(); }));
    EXPECT_TRUE(siren.HasDeviceFault());
    EXPECT_TRUE(siren.IsUndefined());
    EXPECT_FALSE(module.GetOutputs()[2]->HasDeviceFault()); // driven by nothing, so left alone

    // The write is asked again at the pace of a refusal, over the same connection, and the episode is named once.
    clock.Advance(2s);
    ASSERT_TRUE(test::WaitUntil([&] { return server.CountRefusedWrites() == 2; }));
    clock.Advance(3s);
    ASSERT_TRUE(test::WaitUntil([&] { return server.CountRefusedWrites() == 3; }));
    EXPECT_TRUE(module.IsConnected());
    EXPECT_TRUE(ReadInputs(module) == (Coils{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(log.Count("Modbus write of output siren refused (Illegal data address)"), 1u) << log.Text();
    EXPECT_FALSE(log.Contains("connecting again"));
    const auto journal = app.GetJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_THAT(journal[0].comment, testing::EndsWith("/ siren : réponse du périphérique : Illegal data address"));
    module.GetPeriph()->StopDevice();
}

// A write of several coils that the module refuses names the output whose change it carried, not the first coil of the run.
TEST_F(AdamModule, NamesTheRefusedOutputThatItsGateDrives)
{
    const test::TestApp app;
    const test::LogCapture log(LogLevel::Warning);
    ModbusServer server({"--refuse-writes", "1"});
    CQVModuleIOBasic& module = Add(server.Port());
    CQVOutputLogic& lamp = *module.GetOutputs()[0];
    CQVOutputLogic& siren = *module.GetOutputs()[1];
    lamp.SetName("lamp");
    siren.SetName("siren");
    lamp.SetRawValue(1);
    siren.SetRawValue(1);
    module.GetPeriph()->StartDevice();
    ASSERT_TRUE(test::WaitUntil([&] { return server.Read(CQVModuleIOAdam::kFirstOutputCoil) == Coils{1, 1}; }));

    siren.SetRawValue(0);
    ASSERT_TRUE(test::WaitUntil([&] { return log.Contains("refused"); }));
    EXPECT_EQ(log.Count("Modbus write of output siren refused (Illegal data address)"), 1u) << log.Text();
    EXPECT_FALSE(log.Contains("lamp"));
    ASSERT_EQ(app.GetJournal().size(), 1u);
    EXPECT_THAT(app.GetJournal()[0].comment, testing::EndsWith("/ siren : réponse du périphérique : Illegal data address"));
    module.GetPeriph()->StopDevice();
}

// The device's side of the exchange, played by the test.
class ScriptedAdam : public AdamModule
{
protected:
    // The module's first request; a knock, which asks whether the module listens again and closes at once, is passed over.
    test::TcpPeer Accept()
    {
        for (;;)
        {
            test::TcpPeer connection = m_listener.Accept();
            m_request = HexEncode(AsBytes(connection.Receive(12)));
            if (!m_request.empty() || !connection.IsOpen())
                return connection;
        }
    }

    platform::TestClock m_clock{platform::TestClock::Mode::Running};
    test::TcpListener m_listener;
    std::string m_request;
};

TEST_F(ScriptedAdam, TheFirstReadAndWriteAreTheseBytes)
{
    CQVModuleIOBasic& module = Add(m_listener.Port());
    SetOutputs(module, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    module.GetPeriph()->StartDevice();
    test::TcpPeer connection = Accept();
    EXPECT_EQ(m_request, "000000000006010100000010");
    ASSERT_TRUE(connection.Send(HexDecode("0000000000050101020580").GetText()));
    EXPECT_EQ(HexEncode(AsBytes(connection.Receive(15))), "000100000009010F0010001002"
                                                          "0102");
    ASSERT_TRUE(connection.Send(HexDecode("000100000006010F00100010").GetText()));
    EXPECT_TRUE(test::WaitUntil([&] { return module.IsConnected(); }));
    EXPECT_EQ(ReadInputs(module), (Coils{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));

    // The next read carries the next transaction, and no write follows while the outputs stay as they are.
    EXPECT_EQ(HexEncode(AsBytes(connection.Receive(12))), "000200000006010100000010");
    ASSERT_TRUE(connection.Send(HexDecode("0002000000050101020000").GetText()));
    EXPECT_EQ(HexEncode(AsBytes(connection.Receive(12))), "000300000006010100000010");
    module.GetPeriph()->StopDevice();
}

TEST_F(ScriptedAdam, EachBadReplyIsLoggedOnceAndEndsTheConnection)
{
    const test::LogCapture log(LogLevel::Warning);
    CQVModuleIOBasic& module = Add(m_listener.Port());
    module.GetPeriph()->StartDevice();
    test::TcpPeer connection = Accept();

    struct Case
    {
        const char* reply;
        bool timesOut;
        TLinkFault fault;
    };
    for (const Case& bad : {Case{"000000000003018102", false, {LinkFault::Refusal, "Illegal data address"}},
                            Case{"0007000000050101020580", false, {LinkFault::Refusal, "foreign transaction id"}},
                            Case{"000000010005010102", false, {LinkFault::Malformed}},     // protocol 1
                            Case{"0000000000050103020580", false, {LinkFault::Malformed}}, // another function
                            Case{"0000000000050101", true, {LinkFault::TimedOut}},         // cut short
                            Case{"", true, {LinkFault::TimedOut}},
                            Case{"00000000", false, {LinkFault::Closed}}}) // cut short by the end of the connection
    {
        SCOPED_TRACE(bad.reply);
        ASSERT_TRUE(connection.Send(HexDecode(bad.reply).GetText()));
        if (bad.fault.code == LinkFault::Closed)
            connection.Close();
        if (bad.timesOut)
            m_clock.Advance(std::chrono::milliseconds(CQVModbusClient::kTimeoutMs));
        if (connection.IsOpen())
        {
            EXPECT_TRUE(connection.ReceiveToEnd().empty());
        }
        EXPECT_TRUE(test::WaitUntil([&] { return module.GetFault() == bad.fault && module.GetRetryDelay() > 0; }));
        m_clock.Advance(30s); // past the pause
        connection = Accept();
        EXPECT_EQ(m_request, "000000000006010100000010");
    }
    const std::string text = log.Text();
    int lines = 0;
    for (size_t at = text.find("Modbus read of the coils failed"); at != std::string::npos; at = text.find("Modbus read", at + 1))
        ++lines;
    EXPECT_EQ(lines, 7);
    EXPECT_NE(text.find("(malformed reply)"), std::string::npos);
    EXPECT_NE(text.find("(Illegal data address)"), std::string::npos);
    EXPECT_NE(text.find("(Timeout)"), std::string::npos);
    EXPECT_NE(text.find("(foreign transaction id)"), std::string::npos);
    module.GetPeriph()->StopDevice();
}

// A reply that gives fewer coils than asked, or none, leaves the inputs unknown until the module answers in full again.
TEST_F(ScriptedAdam, ItsInputsAreUndefinedOnceAReplyNoLongerGivesThem)
{
    CQVModuleIOBasic& module = Add(m_listener.Port());
    module.GetPeriph()->StartDevice();
    for (const char* bad : {"0001000000040101010F", "000100000003018102"}) // a byte of coils for sixteen; a refused read
    {
        SCOPED_TRACE(bad);
        test::TcpPeer connection = Accept();
        ASSERT_TRUE(connection.Send(HexDecode("0000000000050101020580").GetText()));
        ASSERT_TRUE(test::WaitUntil([&] { return ReadInputs(module) == Coils{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}; }));
        ASSERT_EQ(HexEncode(AsBytes(connection.Receive(12))), "000100000006010100000010");
        ASSERT_TRUE(connection.Send(HexDecode(bad).GetText()));
        EXPECT_TRUE(test::WaitUntil([&] {
            return std::ranges::all_of(module.GetInputs(), [](const CQVInputLogic* input) { return input->IsRawUndefined(); });
        }));
        m_clock.Advance(30s); // past the pause
    }
    module.GetPeriph()->StopDevice();
}

// A module that never answers holds its own thread until its time-out, and nobody else's.
TEST_F(AdamModule, ASilentModuleDelaysNeitherTheOthersNorAStop)
{
    test::TcpListener silent;
    CQVModuleIOBasic& stuck = Add(silent.Port());
    ModbusServer server;
    CQVModuleIOBasic& healthy = Add(server.Port());
    stuck.GetPeriph()->StartDevice();
    const test::TcpPeer connection = silent.Accept();
    EXPECT_EQ(connection.Receive(12).size(), 12U);
    healthy.GetPeriph()->StartDevice();

    ASSERT_TRUE(server.Set(7, true));
    EXPECT_TRUE(test::WaitUntil([&] { return healthy.GetInputs()[7]->GetRawValue() == 1 && healthy.IsConnected(); }));
    EXPECT_FALSE(stuck.IsConnected());
    stuck.GetPeriph()->StopDevice(); // ends the wait for the reply at once
    EXPECT_EQ(stuck.GetState(), FluxState::Disconnected);
    EXPECT_TRUE(healthy.IsConnected());
    healthy.GetPeriph()->StopDevice();
}

} // namespace
