#include "platform/Serial.h"

#include <array>
#include <charconv>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>

// The kernel's own structure takes any speed, where the C library's knows a fixed list.
#include <asm/termbits.h>

namespace platform
{
namespace
{

constexpr uint8_t kFewestDataBits = 5;
constexpr std::array<tcflag_t, 4> kDataBitFlags{CS5, CS6, CS7, CS8};
constexpr std::array<tcflag_t, 5> kParityFlags{0, PARENB | PARODD, PARENB, PARENB | CMSPAR | PARODD, PARENB | CMSPAR};
constexpr uint32_t kSpeedTolerancePercent = 3;

// Tools that read the settings through the C library only understand a speed that is given by its code.
constexpr std::pair<uint32_t, tcflag_t> kSpeedCodes[] = {{110, B110},     {300, B300},     {600, B600},       {1200, B1200},
                                                         {2400, B2400},   {4800, B4800},   {9600, B9600},     {19200, B19200},
                                                         {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}};

tcflag_t SpeedCode(uint32_t speed)
{
    for (const auto& [known, code] : kSpeedCodes)
    {
        if (known == speed)
            return code;
    }
    return BOTHER;
}

bool AreValid(const SerialSettings& settings)
{
    const bool stopBitsFit = settings.stopBits == StopBits::One || settings.stopBits == StopBits::Two ||
                             (settings.stopBits == StopBits::OneAndAHalf && settings.dataBits == kFewestDataBits);
    return settings.speed > 0 && settings.dataBits >= kFewestDataBits &&
           settings.dataBits < kFewestDataBits + kDataBitFlags.size() &&
           static_cast<size_t>(settings.parity) < kParityFlags.size() && stopBitsFit;
}

// A driver that cannot do a speed says nothing and picks another.
bool RunsAt(int port, uint32_t speed)
{
    termios2 line{};
    if (ioctl(port, TCGETS2, &line) != 0)
        return false;
    const uint64_t difference = line.c_ospeed > speed ? line.c_ospeed - speed : speed - line.c_ospeed;
    errno = EINVAL;
    return difference * 100 <= uint64_t{speed} * kSpeedTolerancePercent;
}

bool SetLine(int port, const SerialSettings& settings)
{
    termios2 line{};
    if (ioctl(port, TCGETS2, &line) != 0)
        return false;
    line.c_iflag = IGNBRK;
    line.c_oflag = 0;
    line.c_lflag = 0;
    line.c_cflag = CREAD | CLOCAL | HUPCL | SpeedCode(settings.speed) | kDataBitFlags[settings.dataBits - kFewestDataBits] |
                   kParityFlags[static_cast<size_t>(settings.parity)] | (settings.stopBits == StopBits::One ? 0 : CSTOPB);
    line.c_ispeed = line.c_ospeed = settings.speed;
    // With no minimum, a read of a silent port would answer 0, which must mean that the device has gone.
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    return ioctl(port, TCSETS2, &line) == 0 && RunsAt(port, settings.speed);
}

void SetModemLine(int port, int line, LineControl control)
{
    ioctl(port, control == LineControl::Off ? TIOCMBIC : TIOCMBIS, &line);
}

} // namespace

NativeString GetSerialDevicePath(const NativeString& name)
{
    constexpr std::string_view kPrefix = "COM";
    const std::string& text = name.Bytes();
    if (text.starts_with('/'))
        return name;
    if (strncasecmp(text.c_str(), kPrefix.data(), kPrefix.size()) == 0)
    {
        unsigned number = 0;
        const char* end = text.data() + text.size();
        if (std::from_chars(text.data() + kPrefix.size(), end, number).ptr == end && number > 0)
            return NativeString("/dev/ttyS" + std::to_string(number - 1));
    }
    return NativeString("/dev") / name;
}

Descriptor OpenSerialPort(const NativeString& device, Access access, const SerialSettings& settings)
{
    if (!AreValid(settings))
    {
        errno = EINVAL;
        return {};
    }
    constexpr std::array kAccessFlags{O_RDONLY, O_WRONLY, O_RDWR};
    Descriptor port(open(device.CStr(), kAccessFlags[static_cast<size_t>(access)] | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!port || flock(port.Get(), LOCK_EX | LOCK_NB) != 0 || !SetLine(port.Get(), settings))
        return {};
    SetModemLine(port.Get(), TIOCM_DTR, settings.dtr);
    SetModemLine(port.Get(), TIOCM_RTS, settings.rts);
    ioctl(port.Get(), TCFLSH, TCIOFLUSH);
    return port;
}

} // namespace platform
