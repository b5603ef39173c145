// The real application, in a folder of its own, with the configuration dialog open on it.
#pragma once

#include "App/QVMyApp.h"
#include "Configuration/QVDialConfiguration.h"
#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"
#include "Periphs/QVListPeriphBasic.h"
#include "Site/QVUserRights.h"
#include "System/Log/QVLog.h"
#include "support/OnvifCamera.h"
#include "support/Places.h"
#include "support/Windows/Windows.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <gmock/gmock.h>

class DialogFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_app.Start({}));
        test::SetLanguage("FR");
        TServerSettings& settings = m_app.GetSettings();
        for (TListenerSettings* listener : {&settings.http, &settings.mobile, &settings.realTime})
            listener->port = test::FreePort();
        settings.storagePath = m_folder.MakeDirectory("storage");
        settings.useMonitor = false;
    }

    void TearDown() override
    {
        m_dialog.reset();
        m_app.StopServer();
        m_app.Stop();
    }

    void Open(CQVDialConfiguration::TPageFinder findPage = FindPageFactory)
    {
        m_dialog = std::make_unique<CQVDialConfiguration>(m_app, nullptr, std::move(findPage));
        m_dialog->show();
        QApplication::processEvents();
    }

    CQVPeriphBasic& AddCamera(const std::string& name)
    {
        CQVListPeriphBasic& devices = m_app.GetDeviceList();
        CQVPeriphBasic& camera = *devices.AddWithObjects(devices.CreateByType(CQVPeriphHTTPRTSP::kType), true);
        camera.GetVideoList(0)->GetHead()->SetName(name);
        return camera;
    }

    // An ONVIF camera that the peer plays, detected and added with its objects.
    CQVPeriphBasic& AddOnvifCamera(const test::OnvifCamera& peer)
    {
        CQVListPeriphBasic& devices = m_app.GetDeviceList();
        std::unique_ptr<CQVPeriphBasic> device = devices.CreateByType(CQVPeriphONVIF::kCameraType);
        device->SetAddress("127.0.0.1");
        device->SetPort(peer.Port());
        EXPECT_TRUE(device->AutoDetect());
        return *devices.AddWithObjects(std::move(device), true);
    }

    CQVUserRights& AddUser(const std::string& name)
    {
        CQVUserRights& user = *m_app.GetUserRightsList().AddNew();
        user.SetName(name);
        return user;
    }

    QTreeWidget& Tree() const { return test::Find<QTreeWidget>(*m_dialog, "tree"); }
    std::string Selected() const { return Tree().currentItem() ? FromQString(Tree().currentItem()->text(0)) : ""; }
    void Click(std::string_view name) const { test::Click(*m_dialog, name); }
    void Type(std::string_view name, std::string_view text) const { test::Type(*m_dialog, name, text); }
    bool IsShown(std::string_view name) const { return test::Find(*m_dialog, name).isVisible(); }

    // A camera whose name makes the tree as wide as it goes, which leaves the pages the least room.
    void AddLongNamedCamera()
    {
        AddCamera("a camera whose name is so long that the tree beside the pages takes all the room it may");
    }

    // Whether the shown page fits the dialog's width, at the dialog's own size: nothing behind a scroll bar.
    bool PageFitsAcross() const
    {
        QApplication::processEvents();
        return test::Find<QScrollArea>(*m_dialog, "sheet").horizontalScrollBar()->maximum() == 0;
    }

    void Select(std::string_view label) const
    {
        const auto items = Tree().findItems(ToQString(label), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(items.isEmpty()) << label;
        Tree().scrollToItem(items.front());
        // The part of the label in sight: a long one makes the tree wider than its view.
        const QRect shown = Tree().visualItemRect(items.front()) & Tree().viewport()->rect();
        QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, shown.center());
        QApplication::processEvents();
    }

    std::vector<std::string> Journal()
    {
        m_app.GetLog().Flush();
        std::vector<std::string> comments;
        for (const CQVLogItem& item : m_app.GetLog().Query({.category = "CONFIG"}))
            comments.push_back(item.comment);
        return comments;
    }

    test::Screen m_screen;
    test::TempDir m_folder;
    CQVMyApp m_app{m_folder.Path("tovuserver")};
    std::unique_ptr<CQVDialConfiguration> m_dialog;
};
