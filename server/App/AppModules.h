// Every module of the server, as the application object holds them. Only its own source files include this; everybody else goes
// through its accessors, and so compiles against the modules that it uses and no others.
//
// A module is declared after those that it uses, so it is destroyed before them.
// The modules' own headers say which threads touch them; the set is built and torn down on the main thread.
#pragma once

#include "Alarm/QVAlarm.h"
#include "Alarm/QVFTPAlert.h"
#include "Analyse/QVListBubbleFilterAnalyse.h"
#include "App/QVAppStatus.h"
#include "App/QVFilterLogServer.h"
#include "App/QVMonitor.h"
#include "Automaton/QVAutomate.h"
#include "BDD/QVRotateLog.h"
#include "Export/QVBubbleExportManager.h"
#include "Network/Protocols/HTTP/QVAppUpdater.h"
#include "Network/Protocols/Mail/QVMail.h"
#include "Network/Protocols/Mail/QVSMS.h"
#include "Network/Protocols/RTP/Server/QVRTSPServer.h"
#include "Notification/QVHTTPNotifyOut.h"
#include "Notification/QVTCPNotifyOut.h"
#include "Notification/QVTCPNotifyServer.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/QVListPeriphBasic.h"
#include "Pipeline/QVVideoManager.h"
#include "Servers/Mobile/QVMobileServeur.h"
#include "Servers/Mobile/QVStatusInterface.h"
#include "Servers/RealTime/QVRealTimeServer.h"
#include "Servers/RealTime/Rtsp/QVRTSPBubbleWrapper.h"
#include "Servers/Vision/QVVisionServeur.h"
#include "Site/QVCalendar.h"
#include "Site/QVContact.h"
#include "Site/QVPlaque.h"
#include "Site/QVUserRights.h"
#include "Store/QVBubbleStoreManager.h"
#include "System/App/QVDico.h"
#include "System/Config/QVTVX.h"
#include "System/Log/QVLog.h"
#include "Ticket/QVTicketCaisse.h"
#include "Web/QVMyHTTPServer.h"

// What function 41 of the mobile protocol reports: the server program answers zero for each of its ten figures, as the protocol
// lays down for it.
struct TNoMobileStatus final : CQVStatusInterface
{
    TStatus GetStatus(int /*request*/) const override { return {}; }
};

struct TAppModules
{
    CQVDico dictionary;
    CQVLog journal;
    CQVRotateLog rotateLog;
    CQVFilterLogServer auditLog;
    CQVTVX tree;
    CQVMail mail;
    CQVSMS sms;
    CQVMonitor monitor;
    CQVAppUpdater updater;

    CQVUserRights root;
    CQVListUserRights users;
    CQVListCalendar calendars;
    CQVListContact contacts;
    CQVListPlaque plates;

    CQVListPeriphBasic devices{GetDeviceFactory()};
    CQVListTicketCaisse tills;
    CQVVideoManager videoManager;
    CQVListBubbleFilterAnalyse analyses;
    CQVBubbleStoreManager stores;
    CQVBubbleExportManager exports;

    CQVListAlarm alarms;
    CQVListFTPAlert ftpAlerts;
    CQVTCPNotifyServer notifyServer;
    CQVTCPNotifyClient tcpNotifications;
    CQVHTTPNotifyClient httpNotifications;
    CQVAutomate automaton;

    CQVListIOBasic inputPoints;
    CQVListIOBasic outputPoints;
    CQVListIOBasic allPoints;
    CQVAtomic<std::vector<RT_COLLECTOR>> collectors;

    CQVRealTimeServer realTimeServer;
    CQVMobileServeur mobileServer;
    TNoMobileStatus mobileStatus;
    CQVVisionServeur visionServer;
    CQVRTSPServer rtspServer;
    CQVRTSPBubbleWrapper* rtspSource = nullptr; // the RTSP server owns it
    CQVMyHTTPServer webServer{users, stores};
    CQVAppStatus status;
};
