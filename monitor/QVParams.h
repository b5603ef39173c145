// The monitor's settings; docs/monitor.md lists the keys. The application object loads them before it starts any thread, and from
// then on they are only read, so there is no lock. Times are milliseconds here and seconds in the file.
#pragma once

#include <cstdint>
#include <string>

namespace Monitor
{

struct CQVParams
{
    struct TConditionTimes
    {
        int64_t t1; // how long a condition must hold before it fires
        int64_t t2; // the least gap between two firings
    };

    // Reads "config.ini". A file that is missing is written with the values in force. Answers whether it was read.
    bool Load(const std::string& path);

    // Reads what belongs to the installation, from "setup.ini".
    void LoadSetup(const std::string& path);

    uint16_t port = 8008;
    std::string allowedOrigins;            // of the pages that may read the HTTP interface, separated by blanks
    int32_t maxConnections = 64;           // of the HTTP interface, in all
    int32_t maxConnectionsPerAddress = 32; // and from one address

    int64_t timeWatchdog = 300'000;
    int64_t timeTerminateApp = 60'000;
    int64_t timeRestartApp = 0;
    int64_t timeKeepAlert = 2'592'000'000;
    int64_t timeDeviceUnreachable = 300'000;
    int32_t thresholdCpu = 90;
    int32_t thresholdMemory = 90;
    int32_t thresholdLowTempDown = 0;
    int32_t thresholdLowTempUp = 5;
    int32_t thresholdHighTempDown = 35;
    int32_t thresholdHighTempUp = 40;
    TConditionTimes recording{0, 86'400'000};
    TConditionTimes dataLost{0, 900'000};
    TConditionTimes memory{5000, 3'600'000};
    TConditionTimes cpu{5000, 3'600'000};
    TConditionTimes smart{0, 86'400'000}; // has no key

    int32_t ntpEnabled = 1;
    std::string ntpAddress = "pool.ntp.org";
    uint16_t ntpPort = 123;
    int64_t ntpPeriod = 86'400'000;
    int64_t ntpOffset = 60'000;

    std::string managerHost; // empty: alerts are sent nowhere
    uint16_t managerPort = 443;
    std::string managerCAFile; // empty: the machine's trusted roots
    std::string clockHelper;
};

} // namespace Monitor
