// Serial ports. An open port is a non-blocking descriptor, read and written through platform/Stream.h.
// An open port is used by one thread at a time.
#pragma once

#include "platform/File.h"

namespace platform
{

// The values of these three are stored in configuration files.
enum class StopBits : uint8_t
{
    One,
    OneAndAHalf, // hardware has it with five data bits only
    Two
};

enum class Parity : uint8_t
{
    None,
    Odd,
    Even,
    Mark,
    Space
};

// Linux does not drive a line by itself for the receiver alone, so the last two keep it on: we are always ready to receive.
enum class LineControl : uint8_t
{
    Off,
    On,
    Handshake,
    Toggle
};

struct SerialSettings
{
    uint32_t speed = 9600;
    uint8_t dataBits = 8;
    StopBits stopBits = StopBits::One;
    Parity parity = Parity::None;
    LineControl dtr = LineControl::Off;
    LineControl rts = LineControl::Off;
};

// "COM1" gives "/dev/ttyS0", "ttyUSB0" gives "/dev/ttyUSB0", and an absolute path stays as it is.
NativeString GetSerialDevicePath(const NativeString& name);

// Raw bytes, no flow control, empty queues, locked against other users of this function. Closed, with errno set, when the device
// is no serial port or refuses the settings; one without modem lines is fine.
Descriptor OpenSerialPort(const NativeString& device, Access access, const SerialSettings& settings);

} // namespace platform
