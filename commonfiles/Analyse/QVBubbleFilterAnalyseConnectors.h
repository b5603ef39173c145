// The connectors to outside analytics engines: camera-side events, plate readers, activity, perimeter and people analytics. This
// program does not speak their protocols, so each one only keeps its settings, saves them and gives them back to the pages: its
// start logs that it receives nothing, opens no socket and runs no thread, and its points stay undefined.
//
// The application's filter list owns them; m_section of the base guards the settings, which the windows change while stopped.
#pragma once

#include "Analyse/QVBubbleFilterAnalyseBasic.h"
#include "System/Config/QVTVX.h"

#include <array>

class CQVBubbleFilterAnalyseConnector : public CQVBubbleFilterAnalyseBasic
{
public:
    bool UsesDecodedInput() const override { return false; }
    bool Start() override; // logs, and starts nothing

    // A connector without points of its own writes back the points that it was read with.
    void Exchange(SettingsArchive& archive) override;

protected:
    explicit CQVBubbleFilterAnalyseConnector(std::string_view engine, bool hasPoints = false)
        : m_engine(engine), m_hasPoints(hasPoints)
    {
    }

    // A setting, read or written under the filter's lock.
    template <typename T>
    T Read(const T& setting) const
    {
        const std::scoped_lock lock(m_section);
        return setting;
    }
    template <typename T, typename Value>
    void Write(T& setting, Value&& value)
    {
        const std::scoped_lock lock(m_section);
        setting = std::forward<Value>(value);
    }

private:
    std::string_view m_engine;
    bool m_hasPoints;
    std::vector<TKeptBranch> m_keptPoints;
};

// A connector that reaches its engine at an address and a port. Each one names them in its own settings.
class CQVBubbleFilterAnalyseEndpoint : public CQVBubbleFilterAnalyseConnector
{
public:
    std::string GetAddress() const { return Read(m_address); }
    void SetAddress(std::string_view address) { Write(m_address, address); }
    uint16_t GetPort() const { return Read(m_port); }
    void SetPort(uint16_t port) { Write(m_port, port); }

protected:
    CQVBubbleFilterAnalyseEndpoint(std::string_view engine, std::string_view address, uint16_t port)
        : CQVBubbleFilterAnalyseConnector(engine), m_address(address), m_port(port)
    {
    }

    // Under m_section.
    std::string m_address;
    uint16_t m_port;
};

// Reaches its engine on the camera itself (mode 0), or on a server at an address and port (mode 1).
class CQVBubbleFilterAnalyseRemote : public CQVBubbleFilterAnalyseEndpoint
{
public:
    int32_t GetMode() const { return Read(m_mode); }
    void SetMode(int32_t mode); // 0 also puts the address and the port back to their defaults

    void Exchange(SettingsArchive& archive) override;

protected:
    CQVBubbleFilterAnalyseRemote(std::string_view engine, uint16_t defaultPort);
    virtual void ResetServer();

private:
    const uint16_t m_defaultPort;
    int32_t m_mode = 0;
};

class CQVBubbleFilterAnalyseACIC final : public CQVBubbleFilterAnalyseRemote
{
public:
    static constexpr uint16_t kDefaultPort = 80;

    CQVBubbleFilterAnalyseACIC() : CQVBubbleFilterAnalyseRemote("ACIC", kDefaultPort) {}

    std::string_view GetClassName() const override { return "CQVBubbleFilterAnalyseACIC"; }
    AnalyseType GetType() const override { return AnalyseType::ACIC; }

    // When not empty, only the events of that source and of that stream count.
    std::string GetExternalId() const { return Read(m_externalId); }
    void SetExternalId(std::string_view id) { Write(m_externalId, id); }
    std::string GetStreamId() const { return Read(m_streamId); }
    void SetStreamId(std::string_view id) { Write(m_streamId, id); }

    void Exchange(SettingsArchive& archive) override;

private:
    void ResetServer() override;

    std::string m_externalId;
    std::string m_streamId;
};

class CQVBubbleFilterAnalyseSurvision final : public CQVBubbleFilterAnalyseRemote
{
public:
    static constexpr uint16_t kDefaultPort = 10001;

    CQVBubbleFilterAnalyseSurvision() : CQVBubbleFilterAnalyseRemote("Survision", kDefaultPort) {}

    std::string_view GetClassName() const override { return "CQVBubbleFilterAnalyseSurvision"; }
    AnalyseType GetType() const override { return AnalyseType::Survision; }
};

enum class SafeZoneVariant : int32_t
{
    Edge,   // the analytics run on the camera
    Server, // a server that takes referential messages
    Wintel  // a host that fetches the video from this server with the associated user's credentials
};

class CQVBubbleFilterAnalyseSafeZone final : public CQVBubbleFilterAnalyseEndpoint
{
public:
    static constexpr uint16_t kServerPort = 3333;
    static constexpr uint16_t kWintelPort = 5000;

    CQVBubbleFilterAnalyseSafeZone() : CQVBubbleFilterAnalyseEndpoint("SafeZone", "0.0.0.0", kServerPort) {}

    std::string_view GetClassName() const override { return "CQVBubbleFilterAnalyseSafeZone"; }
    AnalyseType GetType() const override { return AnalyseType::SafeZone; }

    SafeZoneVariant GetVariant() const { return Read(m_variant); }
    void SetVariant(SafeZoneVariant variant);                      // moves the other variant's usual port to this one's
    std::string GetReference() const { return Read(m_reference); } // the Wintel variant keeps there the id that its host gave
    void SetReference(std::string_view reference) { Write(m_reference, reference); }
    CQVGUID GetUserGUID() const { return Read(m_user); }
    void SetUserGUID(CQVGUID user) { Write(m_user, user); }

    void Exchange(SettingsArchive& archive) override;

private:
    SafeZoneVariant m_variant = SafeZoneVariant::Edge;
    std::string m_reference;
    CQVGUID m_user;
};

// The people and face analytics. The engine type decides which of its four event inputs exist.
class CQVBubbleFilterAnalyseQuorvane final : public CQVBubbleFilterAnalyseConnector
{
public:
    static constexpr int kEventInputs = 4;
    static constexpr uint32_t kDefaultIntervalMs = 333;

    struct TRegion // fractions of the picture
    {
        float left = 0;
        float top = 0;
        float right = 1;
        float bottom = 1;

        bool operator==(const TRegion&) const = default;
    };

    CQVBubbleFilterAnalyseQuorvane();

    std::string_view GetClassName() const override { return "CQVBubbleFilterAnalyseQuorvane"; }
    AnalyseType GetType() const override { return AnalyseType::Quorvane; }
    CQVInputLogic* GetIO(int index) const override; // only the inputs that the engine type gives

    int32_t GetEngineType() const { return Read(m_engineType); }
    void SetEngineType(int32_t type);
    uint32_t GetAnalysisInterval() const { return Read(m_intervalMs); } // ms between analysed frames; 0 for every frame
    void SetAnalysisInterval(uint32_t milliseconds) { Write(m_intervalMs, milliseconds); }
    TRegion GetRegion() const { return Read(m_region); }
    void SetRegion(const TRegion& region) { Write(m_region, region); }

    void Exchange(SettingsArchive& archive) override;

private:
    int32_t m_engineType = 0;
    uint32_t m_intervalMs = kDefaultIntervalMs;
    TRegion m_region;
    std::array<CQVInputLogic*, kEventInputs> m_inputs{};
};

// Listens for the plate notifications of a camera application on a port of its own, taken from the port manager.
class CQVBubbleFilterAnalyseLPRVaxtor final : public CQVBubbleFilterAnalyseConnector
{
public:
    static constexpr uint16_t kFirstPort = 9090;

    CQVBubbleFilterAnalyseLPRVaxtor(); // reserves the first free port from 9090
    ~CQVBubbleFilterAnalyseLPRVaxtor() override;

    std::string_view GetClassName() const override { return "CQVBubbleFilterAnalyseLPRVaxtor"; }
    AnalyseType GetType() const override { return AnalyseType::Vaxtor; }

    uint16_t GetPort() const { return Read(m_port); }
    void SetPort(uint16_t port); // the reservation follows

    void Exchange(SettingsArchive& archive) override;

private:
    uint16_t m_port = 0;
};

class CQVBubbleFilterAnalyseLPRAbsys final : public CQVBubbleFilterAnalyseEndpoint
{
public:
    static constexpr uint16_t kDefaultPort = 8000;

    CQVBubbleFilterAnalyseLPRAbsys() : CQVBubbleFilterAnalyseEndpoint("Absys", "127.0.0.1", kDefaultPort) {}

    std::string_view GetClassName() const override { return "CQVBubbleFilterAnalyseLPRAbsys"; }
    AnalyseType GetType() const override { return AnalyseType::Absys; }

    void Exchange(SettingsArchive& archive) override;
};

// The engines that take everything from the camera that owns the stream: a name and a stream are all they have.
template <AnalyseType type>
class CQVBubbleFilterAnalyseCameraEvents final : public CQVBubbleFilterAnalyseConnector
{
public:
    CQVBubbleFilterAnalyseCameraEvents();

    std::string_view GetClassName() const override;
    AnalyseType GetType() const override { return type; }
};

using CQVBubbleFilterAnalyseCanonIF = CQVBubbleFilterAnalyseCameraEvents<AnalyseType::CanonIF>;
using CQVBubbleFilterAnalyseBoschTamperDetection = CQVBubbleFilterAnalyseCameraEvents<AnalyseType::BoschTamper>;
using CQVBubbleFilterAnalyseLPRHikvision = CQVBubbleFilterAnalyseCameraEvents<AnalyseType::HikvisionLPR>;
using CQVBubbleFilterAnalyseAxisPD = CQVBubbleFilterAnalyseCameraEvents<AnalyseType::AxisPD>;
