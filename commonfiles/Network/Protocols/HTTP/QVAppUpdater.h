// Asks the update service (Setup.ini, [Update] Host) whether there is a newer version, and downloads it into a file that the
// operator chose. It neither checks nor installs what it downloads. The application owns it; the update dialog drives it.
//
// The query runs on the caller's thread, the download on the thread "CQVAppUpdater", its last member, which stops first as it
// goes. The download's getters are for any thread.
#pragma once

#include "Network/Protocols/HTTP/QVHTTPSClient.h"
#include "System/IO/QVFile.h"

class CQVAppUpdater : public CQVObject
{
public:
    enum class DownloadState
    {
        GivenUp = -2,
        Failed = -1, // a new attempt follows
        None = 0,
        Connecting = 1,
        Receiving = 2,
        Finished = 3
    };

    static constexpr uint32_t kTimeoutMs = 5000; // for each wait on the network, and the pause after a failure
    static constexpr int kMaxNewAttempts = 3;
    static constexpr int kMaxRedirections = 5;

    std::string_view GetClassName() const override { return "CQVAppUpdater"; }

    // True when the service answered; blocks for up to two time-outs. False at once without a host, and during a download.
    [[nodiscard]] bool CheckForUpdate(std::string_view languageCode);
    static bool HasUpdateHost(); // the key Host of [Update] in Setup.ini, without which nothing is asked
    bool HasDownload() const { return m_status > 0; }
    std::string GetResultText() const;
    std::string GetDownloadLink() const { return m_link; }
    const std::string& GetOfferedVersion() const { return m_offeredVersion; }

    [[nodiscard]] bool StartDownload(std::string_view filePath);
    void StopDownload(); // leaves the file on the disk
    DownloadState GetDownloadState() const { return m_state; }
    std::string GetDownloadText() const;
    int GetProgress() const; // percent
    const std::string& GetDownloadFile() const { return m_filePath; }
    bool HasWrittenFile() const { return m_hasWrittenFile; } // the last download made the file, or emptied it

private:
    static constexpr int kStatusNoReply = -10;

    bool QueryVersion(const std::string& host, std::string_view languageCode);
    void ParseReply(std::string_view body);

    bool DownloadStep();
    bool Attempt();
    bool RequestLink();
    bool FollowRedirection();
    bool ReceiveBody();

    CQVHTTPSClient m_client;
    CQVBuffer m_response;
    int m_status = kStatusNoReply;
    CQVAtomic<std::string> m_link;
    std::string m_offeredVersion;

    std::atomic<DownloadState> m_state{DownloadState::None};
    std::atomic<size_t> m_contentLength{0};
    std::atomic<size_t> m_received{0};
    std::string m_filePath;
    CQVFile m_file;
    std::atomic<bool> m_hasWrittenFile{false};
    int m_newAttempts = 0;
    CQVTimeout m_pause;
    CQVThread m_thread{"CQVAppUpdater", [this] { return DownloadStep(); }};
};
