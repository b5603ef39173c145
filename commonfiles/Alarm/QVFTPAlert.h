// An account on an FTP server that receives the pictures taken around an event. Each gate that names it has a job there: a thread
// that keeps the latest pictures of one camera and, once triggered, uploads them as JPEG files or as one clip.
// CQVListFTPAlert, which the application owns, owns the destinations, and these own their jobs.
//
// Any thread may use the settings and the jobs. Both locks are leaves; no job is stopped while one is held.
#pragma once

#include "Alarm/LiveImage.h"
#include "System/Config/ConfigList.h"
#include "System/Containers/QVAtomic.h"

#include <map>

// `pattern` with "#ESI", %Y %M %D %h %m %s (in UTC) and %i or %3i (the counter) filled in; never a path. Time 0 is now.
std::string FormatAlertName(std::string_view pattern, int32_t counter, uint64_t time);

class CQVFTPAlert : public CQVObject, public SettingsForms<CQVFTPAlert>
{
public:
    class CQVAlert;

    struct TSettings
    {
        std::string address = "0.0.0.0";
        uint16_t port = 21;
        std::string user;
        std::string password;
        std::string path = "/";
        bool createPath = false;
        std::string localDirectory; // where clips are built; not saved
    };

    struct TCapture
    {
        CQVGUID camera;
        int32_t preMs = 0;
        int32_t postMs = 0;
        int32_t fps = 0; // 0 takes every picture
        bool makeVideo = false;
        std::string folderPattern;
        std::string filePattern;
    };

    CQVFTPAlert();
    ~CQVFTPAlert() override;

    std::string_view GetClassName() const override { return "CQVFTPAlert"; }

    // `key` is the gate's GUID. A job with the same key is replaced.
    void StartAlert(CQVGUID key, const TCapture& capture);
    void TriggerAlert(CQVGUID key);
    void StopAlerts();

    void SetAddress(std::string_view address) { m_settings.Lock()->address = address; }
    std::string GetAddress() const { return m_settings.Get().address; }
    void SetPort(uint16_t port) { m_settings.Lock()->port = port; }
    uint16_t GetPort() const { return m_settings.Get().port; }
    void SetUser(std::string_view user) { m_settings.Lock()->user = user; }
    std::string GetUser() const { return m_settings.Get().user; }
    void SetPassword(std::string_view password) { m_settings.Lock()->password = password; }
    std::string GetPassword() const { return m_settings.Get().password; }
    void SetPath(std::string_view path) { m_settings.Lock()->path = path; }
    std::string GetPath() const { return m_settings.Get().path; }
    void SetCreatePath(bool create) { m_settings.Lock()->createPath = create; }
    bool GetCreatePath() const { return m_settings.Get().createPath; }
    void SetLocalDirectory(std::string_view directory) { m_settings.Lock()->localDirectory = directory; }
    std::string GetLocalDirectory() const { return m_settings.Get().localDirectory; }

    void Exchange(SettingsArchive& archive);

private:
    using Jobs = std::map<CQVGUID, std::unique_ptr<CQVAlert>>;

    CQVAtomic<TSettings> m_settings;
    std::mutex m_jobsMutex;
    Jobs m_jobs;
};

class CQVListFTPAlert : public ConfigList<CQVFTPAlert>
{
public:
    CQVListFTPAlert() : ConfigList({"FTP_ALERTS", "FTP_ALERT", "ftp-alerts", "ftp-alert"}) {}

    void SetLocalDirectory(std::string_view directory);
    void StartAll() {} // it is the gates that start the jobs
    void StopAll();
};
