// The stream of a camera that drops JPEG files into folders, on an FTP server or on this machine. Each picture is published and
// deleted. Event pictures come first: after a delay they are all published, and the periodic ones that piled up are dropped.
// Once its folders are open the stream is connecting, with the reason that it waits for its first picture, and it is receiving
// from that picture on.
// Everything belongs to the stream's thread.
#pragma once

#include "Network/Protocols/FTP/QVFTPClient.h"
#include "Periphs/Videos/GenericCameraSettings.h"
#include "Periphs/Videos/PictureDrop.h"
#include "Periphs/Videos/QVVideoBasic.h"

class CQVVideoFTPCamera : public CQVVideoBasic
{
public:
    explicit CQVVideoFTPCamera(const TFTPCameraSettings& camera) : m_camera(camera) {}

    std::string_view GetClassName() const override { return "CQVVideoFTPCamera"; }

protected:
    bool Connect() override;
    bool Disconnect() override;
    bool Process() override;

private:
    enum class State
    {
        Opening,
        Watching,
        EventDelay,
        Failed // until the stream base begins the next attempt
    };

    void OpenFolders();
    bool WatchFolders();
    bool PublishEvent();
    bool PublishNext(PictureFolder& folder);
    void Fail(const char* action);

    const TFTPCameraSettings& m_camera;
    State m_state = State::Failed;
    CQVFTPClient m_ftp;
    std::unique_ptr<PictureStorage> m_storage;
    std::optional<PictureFolder> m_periodic;
    std::optional<PictureFolder> m_events;
    CQVTimeout m_eventDelay;
};
