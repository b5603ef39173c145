// The SURVISION plate-reading cameras, and their video: the camera pushes length-prefixed messages on a TCP port of its own, and
// the stream hands on the JPEG pictures and MPEG-4 frames among them. Nothing is sent to the camera, so it keeps its own
// settings. Each frame carries the camera's time in milliseconds, which times it (SourceClock). QVPeriphBasic.h has the owner and
// the threads; the stream's members belong to its thread.
#pragma once

#include "Network/FramedMessage.h"
#include "Periphs/Drivers/VendorModelLists.h"
#include "Periphs/Videos/SourceClock.h"

class CQVVideoSurvision : public CQVVideoBasic
{
public:
    static constexpr uint16_t kVideoPort = 10001;

    CQVVideoSurvision();

    std::string_view GetClassName() const override { return "CQVVideoSurvision"; }

protected:
    bool Connect() override;
    bool Disconnect() override;
    bool Process() override;

private:
    bool Open();
    void Publish(); // the frame of the message just read, if it carries one

    bool m_connected = false;
    CQVSocket m_socket;
    TFramedHead m_head;
    CQVBuffer m_payload;
    SourceClock m_clock{1000};
};

class CQVPeriphSurvision : public CQVPeriphVendorModel
{
public:
    explicit CQVPeriphSurvision(TDeviceModel model) : CQVPeriphVendorModel(std::move(model)) {}

    std::string_view GetClassName() const override { return "CQVPeriphSurvision"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
};
