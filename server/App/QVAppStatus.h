// Gathers, while the server runs, the figures that the operator sees: load, memory, bit rates, the state of each stream and of
// each disk. The application owns it, prepares it at each refresh and starts and stops it with the server. Any thread may read
// the figures; their lock is a leaf. Its thread calls none of its virtual functions, so the thread is its last member and stops
// first as it is destroyed, before the processor load that it reads.
#pragma once

#include "Bubble/IO/QVOutputs.h"
#include "Bubble/QVFluxBasic.h"
#include "System/Containers/QVAtomic.h"
#include "System/QVCPU.h"

#include <vector>

class CQVMyApp;

class CQVAppStatus : public CQVObject, public SettingsForms<CQVAppStatus>
{
public:
    // Bits per second.
    struct TRates
    {
        uint64_t devicesIn = 0;
        uint64_t devicesOut = 0;
        uint64_t clientsIn = 0;
        uint64_t clientsOut = 0;
        uint64_t diskWrite = 0;
        uint64_t diskRead = 0;
    };

    // Bytes; all 0 until the first sample.
    struct TMemory
    {
        uint64_t buffers = 0;
        uint64_t buffersPeak = 0;
        uint64_t largestBuffer = 0;
        float allocationsPerSecond = 0;
        uint64_t physicalUsed = 0; // by the whole machine
        uint64_t physicalTotal = 0;
        uint64_t virtualUsed = 0;  // resident, by this process
        uint64_t virtualTotal = 0; // memory and swap
    };

    struct TStreamState
    {
        CQVGUID deviceGUID;
        CQVGUID streamGUID;
        std::string kind; // "video", "audio-in", "audio-out" or "io"
        std::string name;
        std::string model;
        std::string address;
        uint16_t port = 0;    // where the stream comes from: a call's own port, else the device's web port
        uint16_t webPort = 0; // the device's web page
        std::string codec;    // that of the camera's frames, or of its offer, once known
        std::string path;     // that tells apart two cameras at one address and port, as the configuration's tree does
        FluxState state = FluxState::Disconnected;
        std::optional<FluxState> secondState; // of a camera's second stream
        TLinkFault fault;                     // why the first stream's last attempt failed
        uint32_t retryDelayMs = 0;            // until its next attempt
        TLinkFault secondFault;               // the same of the second stream
        uint32_t secondRetryDelayMs = 0;
    };

    struct TDisk
    {
        static constexpr uint64_t kNoRecording = UINT64_MAX;

        std::string path;   // the mount point
        uint64_t total = 0; // as df counts, without the blocks kept for the administrator
        uint64_t used = 0;
        uint64_t stored = 0;
        uint64_t oldest = kNoRecording;
        bool dataLost = false;
        bool writeError = false;
        uint32_t errorCode = 0;
        bool retention = false; // the disk is too small for it
    };

    struct TDiskFaults
    {
        bool dataLost = false;
        bool writeError = false;
    };

    CQVAppStatus();

    std::string_view GetClassName() const override { return "CQVAppStatus"; }

    void Prepare(CQVMyApp& app); // while it is stopped
    void Start();
    void Stop();

    // Percentages of the whole machine.
    int GetMachineCpuLoad() const { return m_cpu.GetMachineLoad(); }
    int GetProcessCpuLoad() const { return m_cpu.GetProcessLoad(); }

    TRates GetRates() const { return m_rates; }
    TMemory GetMemory() const { return m_memory; }
    std::vector<TStreamState> GetStreamStates() const;
    std::vector<TDisk> GetDisks() const { return m_disks; }
    TDiskFaults CheckDisk() { return m_faults.Exchange({}); } // those since the last call

    CQVOutputLogic& GetIO() { return m_output; }

    // Opens and closes the status's own branch or element.
    void Exchange(SettingsArchive& archive);

private:
    struct TInternalStreamState
    {
        TStreamState record;
        const CQVFluxBasic* stream;
        const CQVFluxBasic* secondStream;
        std::string configuredCodec; // of a stream that is not a video
    };

    struct TFlows
    {
        CQVFlowStat devices;
        CQVFlowStat clients;
        CQVFlowStat disk;
    };

    void ListStreams();
    bool Step();
    void SampleRates();
    void SampleStreams();
    void SampleMemory();
    void SampleDisks();
    void LogUsage() const;

    CQVMyApp* m_app = nullptr;
    CQVCPU m_cpu;
    CQVOutputLogic m_output;
    std::optional<TFlows> m_flows;
    CQVAtomic<TRates> m_rates;
    CQVAtomic<TMemory> m_memory;
    CQVAtomic<std::vector<TInternalStreamState>> m_streams;
    CQVAtomic<std::vector<TDisk>> m_disks;
    CQVAtomic<TDiskFaults> m_faults;
    uint64_t m_secondsRun = 0;
    CQVThread m_thread{"CQVAppStatus", [this] { return Step(); }};
};

// 0 when there is no whole to be a part of.
int GetPercentage(uint64_t part, uint64_t whole);
