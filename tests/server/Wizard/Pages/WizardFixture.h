// The real application, in a folder of its own, with the installation wizard open on it. The machine's network is a table of
// the test's own, which records what the wizard asks of it, and the device search answers what the test says.
#pragma once

#include "App/QVMyApp.h"
#include "Network/MachineNetwork.h"
#include "Wizard/QVDialWizard.h"
#include "Wizard/QVPropPageWizardPeriph.h"
#include "support/Places.h"
#include "support/Windows/Windows.h"

#include <QApplication>
#include <QTest>
#include <gmock/gmock.h>

// Every change succeeds but is merely written to the calls, and the table stays as the test filled
// it. A later listing therefore still gives the original values; what the wizard stored has to be
// read from its own data.
class TableNetwork final : public IMachineNetwork
{
public:
    std::vector<platform::Adapter> adapters;
    std::vector<std::string> calls;

    bool ListAdapters(CQVList<CQVNetworkAdapter>& list) override
    {
        // The wizard may list more than once while it is open, so the old entries are removed
        // first, or each listing would double them. The wizard gets objects of its own and can
        // edit them without touching the table.
        list.DeleteAll();
        for (const platform::Adapter& adapter : adapters)
            list.Add(std::make_unique<CQVNetworkAdapter>(adapter));
        return true;
    }
    bool ApplyAdapter(CQVNetworkAdapter& adapter, uint32_t /*timeoutMs*/) override
    {
        // The calls are compared as text by the tests, so their wording is part of what they
        // check. Mask and timeout are left out.
        calls.push_back("apply " + adapter.GetName() + " " + adapter.GetAddress().ToString());
        return true;
    }
    bool AddTemporaryAddress(std::string_view adapter, const CQVIPAddress& address, const CQVIPAddress& /*mask*/) override
    {
        calls.push_back("add " + std::string(adapter) + " " + address.ToString());
        return true;
    }
    bool RemoveTemporaryAddress(std::string_view adapter, const CQVIPAddress& address, const CQVIPAddress& /*mask*/) override
    {
        calls.push_back("remove " + std::string(adapter) + " " + address.ToString());
        return true;
    }
    platform::PingResult Ping(const CQVIPAddress& /*address*/, uint32_t /*timeoutMs*/) override
    {
        // No address ever answers, so the result does not depend on the network of the machine
        // that runs the tests.
        return platform::PingResult::NoAnswer;
    }
};

inline platform::Adapter MakeAdapter(std::string_view name, std::string_view address, std::string_view mask,
                                     std::string_view gateway, bool dhcp = false)
{
    // Designated initializers must follow the order in which the structure declares its fields.
    return {.name = platform::NativeString(std::string(name)),
            .dhcp = dhcp,
            .address = CQVIPAddress(address).ToUInt32(),
            .mask = CQVIPAddress(mask).ToUInt32(),
            .gateway = CQVIPAddress(gateway).ToUInt32()};
}

inline CQVPeriphInstaller::TPeriph MakeFound(BrandIndex brand, std::string model, std::string address, std::string mac = {})
{
    return {.BrandIndex = brand, .Model = std::move(model), .MacAddress = std::move(mac), .IPAddress = std::move(address)};
}

// A test changes the adapters and the answering devices first, then calls Open, and moves on with
// Next or GoTo. Step numbers start at 0.
class WizardFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here makes the test framework skip the test's body, but TearDown
        // still runs.
        ASSERT_TRUE(m_app.Start({}));
        test::SetLanguage("FR");
        TServerSettings& settings = m_app.GetSettings();
        settings.storagePath = m_folder.MakeDirectory("storage") + "/";
        settings.useMonitor = false;
        // The first adapter gets its address by DHCP and the second has a fixed one.
        m_network.adapters = {MakeAdapter("eth0", "192.168.1.10", "255.255.255.0", "192.168.1.1", true),
                              MakeAdapter("eth1", "10.1.2.3", "255.255.255.0", "10.1.2.1")};
    }

    void TearDown() override
    {
        // The wizard refers to the application and the network, and its search callback uses the
        // counter declared after it, so it goes before the application stops and before any member
        // is destroyed.
        m_wizard.reset();
        m_app.Stop();
    }

    void Open()
    {
        m_wizard = std::make_unique<CQVDialWizard>(m_app, m_network, nullptr);
        test::Find<CQVPropPageWizardPeriph>(*m_wizard, "searchPage").SetSearch([this](CQVPeriphInstaller::Results& found) {
            for (const CQVPeriphInstaller::TPeriph& record : m_answering)
                found.Add(std::make_unique<CQVPeriphInstaller::TPeriph>(record));
            // Counted after the last record is added, so whoever sees the new count knows that the
            // answer is complete. The counter is atomic so that it may be read while a search runs
            // elsewhere.
            ++m_searches;
        });
        m_wizard->show();
        QApplication::processEvents();
    }

    // Next, and for the search step the wait until its list is filled.
    void Next()
    {
        const int step = Step();
        // Read before the click, because the search may already be over when the click returns.
        const int searches = m_searches;
        Click("next");
        // When the step refuses to be left, no search starts and waiting for one would fail. The
        // wait also covers the modal window, which would otherwise block the next click.
        if (Step() == step + 1 && step + 1 == kSearchStep)
        {
            ASSERT_TRUE(test::RunUntil([&] { return m_searches > searches && !QApplication::activeModalWidget(); }));
        }
        QApplication::processEvents();
    }

    // Through the earlier steps with what each accepts at once.
    void GoTo(int step)
    {
        // Goes forward only, and does nothing if the wizard is already at the step or past it. To
        // get past the users step, a test first needs an application user or has to fill in a
        // password.
        while (Step() < step)
        {
            // This step opens with no mode chosen and cannot be left like that.
            if (Step() == kDeviceSetupStep)
                ChooseConfiguredMode();
            const int before = Step();
            Next();
            ASSERT_EQ(Step(), before + 1) << m_screen.messages.back();
        }
    }

    void ChooseConfiguredMode()
    {
        Click("configuredMode");
        Type("password", "secret");
        Type("confirmation", "secret");
    }

    CQVUserRights& AddAppUser(const std::string& name, const std::string& password)
    {
        CQVUserRights& user = *m_app.GetUserRightsList().AddNew();
        user.SetName(name);
        user.SetPassword(password);
        return user;
    }

    static constexpr int kSearchStep = 2;
    static constexpr int kDeviceSetupStep = 3;

    int Step() const { return m_wizard->GetStepIndex(); }
    TWizardData& Data() const { return m_wizard->GetData(); }
    QTreeWidget& FoundList() const { return test::Find<QTreeWidget>(*m_wizard, "found"); }
    void Click(std::string_view name) const { test::Click(*m_wizard, name); }
    void Type(std::string_view name, std::string_view text) const { test::Type(*m_wizard, name, text); }
    std::string TextOf(std::string_view name) const { return test::TextOf(*m_wizard, name); }
    bool IsEnabled(std::string_view name) const { return test::Find(*m_wizard, name).isEnabled(); }
    bool IsShown(std::string_view name) const { return test::Find(*m_wizard, name).isVisible(); }

    test::Screen m_screen;
    test::TempDir m_folder;
    // Built from the folder's path, so the folder must stay declared before it. In the same way,
    // the wizard comes after the application and the network that it refers to.
    CQVMyApp m_app{m_folder.Path("tovuserver")};
    TableNetwork m_network;
    std::vector<CQVPeriphInstaller::TPeriph> m_answering;
    std::unique_ptr<CQVDialWizard> m_wizard;
    std::atomic<int> m_searches = 0;
};
