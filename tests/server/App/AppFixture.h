// The real application on free ports, in a folder of its own.
#pragma once

#include "Analyse/QVBubbleFilterAnalyseDetection.h"
#include "Analyse/QVListBubbleFilterAnalyse.h"
#include "App/QVMyApp.h"
#include "Automaton/QVAutomate.h"
#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"
#include "Periphs/QVListPeriphBasic.h"
#include "Site/QVUserRights.h"
#include "support/Places.h"
#include "support/Wait.h"

#include <gmock/gmock.h>

// Each test gets an application that is already started. Helpers add cameras and gates to it, and
// SaveAndRelaunch replaces it with a new one on the same folder, so a test can see what was kept.
// References and pointers taken from the old application are invalid after that.
class AppFixture : public testing::Test
{
protected:
    AppFixture()
    {
        // The settings belong to the application, so it has to exist before they can be changed.
        Launch();
        TServerSettings& settings = m_app->GetSettings();
        for (TListenerSettings* listener : {&settings.http, &settings.mobile, &settings.realTime, &settings.rtsp})
            listener->port = test::FreePort();
        settings.storagePath = m_folder.MakeDirectory("storage");
        settings.useMonitor = false;
    }

    void Launch()
    {
        // The old application is destroyed first; make_unique alone would build the new one on the
        // same folder while the old one still lived.
        m_app.reset();
        m_app = std::make_unique<CQVMyApp>(m_folder.Path("tovuserver"));
        EXPECT_TRUE(m_app->Start({}));
    }

    void SaveAndRelaunch()
    {
        m_app->Stop();
        Launch();
    }

    // An H.264 camera that is recorded all the time.
    CQVGUID AddCamera(const std::string& name, uint16_t port = 1)
    {
        CQVListPeriphBasic& devices = m_app->GetDeviceList();
        std::unique_ptr<CQVPeriphBasic> device = devices.CreateByType(CQVPeriphHTTPRTSP::kType);
        // Moving the unique_ptr into the list below does not move the device, so this reference
        // stays usable afterwards.
        auto& camera = dynamic_cast<CQVPeriphHTTPRTSP&>(*device);
        camera.SetAddress("127.0.0.1");
        camera.SetVideoPort(0, port);
        camera.SetProtocol(1, StreamProtocol::Rtsp);
        camera.SetRequestUrl(1, "/live");
        camera.GetVideoSettings(0).codec = kCodecH264;
        camera.SetRebuildSecondStream(true);
        devices.AddWithObjects(std::move(device), true);

        CQVVideoBasic& video = *camera.GetVideoList(0)->GetHead();
        video.SetName(name);
        video.SetStored(true);
        // Must come before GetMotion, whose result is used without a null check.
        m_app->RefreshAll();
        GetMotion(video.GetGUID())->SetStoreAll(true);
        return video.GetGUID();
    }

    CQVBubbleFilterAnalyseDetection* GetMotion(CQVGUID camera) const
    {
        return static_cast<CQVBubbleFilterAnalyseDetection*>(m_app->GetAnalyseFilterList().Find(AnalyseType::Motion, camera));
    }

    template <class Gate>
    Gate& AddGate()
    {
        return static_cast<Gate&>(*m_app->GetAutomate().AddGate(std::make_unique<Gate>()));
    }

    // Declared before m_app, so it is destroyed after it and the folder outlasts the application.
    test::TempDir m_folder;
    std::unique_ptr<CQVMyApp> m_app;
};
