// The I/O modules of the cameras that report their contacts to HTTP GET requests and switch their outputs the same way. A
// family says which requests to send and how to read the replies; this base polls the inputs every 500 ms and sends an
// output's request each time its raw side changes. An input that the device's answers leave out is undefined, as are all of
// them once the device is lost. Inputs and outputs are numbered from 1; configurable ports follow them, as inputs or as
// outputs by their current use.
//
// The device owns it; everything here belongs to the module's thread, which sleeps in the socket's waits, and ends them on stop.
#pragma once

#include "Periphs/DeviceHttp.h"
#include "Periphs/ModuleIO/QVModuleIOBasic.h"

class CQVModuleIOHTTP : public CQVModuleIOBasic
{
public:
    static constexpr uint32_t kPollPeriodMs = 500;
    static constexpr uint32_t kReplyTimeoutMs = 5000;

    std::string_view GetClassName() const override { return "CQVModuleIOHTTP"; }

    struct TPort
    {
        CQVIOLogic* point;
        int number; // from 1
    };

    std::vector<TPort> ListInputs() const;
    std::vector<TPort> ListOutputs() const;

    // A family's side. The paths are those of GET requests, query included.
    virtual std::optional<TDeviceRequest> GetSetupRequest() const { return std::nullopt; } // once a connection
    virtual std::vector<std::string> BuildInputPolls(const std::vector<TPort>& inputs) const = 0;
    virtual std::optional<bool> FindInputState(std::string_view reply, int number) const = 0; // nothing: no line for it
    // For the outputs whose wanted state differs from the one that the camera confirmed; `wanted` has one state an output.
    virtual std::vector<std::string> BuildOutputRequests(const std::vector<TPort>& outputs, const std::vector<bool>& wanted,
                                                         const std::vector<size_t>& changed) const = 0;

protected:
    bool Connect() override;
    bool Disconnect() override;
    bool Process() override;

private:
    template <class Point>
    std::vector<TPort> ListPorts(const std::vector<Point*>& fixed, bool inputs) const;
    std::optional<std::string> Exchange(const std::string& path);
    bool PollInputs();
    void DriveOutputs();

    DeviceHttpClient m_client;
    CQVBuffer m_reply;
    CQVTimeout m_pollPause;
    bool m_setUp = false;
    std::vector<std::optional<bool>> m_confirmed; // of each output, as the camera took it
};
