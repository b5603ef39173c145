// A serial port without flow control. Read answers after about 10 ms at most with what has come, which may be nothing; to sleep
// until there is something, let the thread wake on GetDescriptor(). One owner, no lock.
#pragma once

#include "System/IO/QVFile.h"
#include "platform/Serial.h"

class CQVSerialPort : public CQVFile
{
public:
    std::string_view GetClassName() const override { return "CQVSerialPort"; }

    // For the next Open. The codes are those of configuration files: the values of the enums in platform/Serial.h.
    void SetParameters(uint32_t speed, uint8_t dataBits, uint8_t stopBits, uint8_t parity, uint8_t dtrControl,
                       uint8_t rtsControl);
    void SetParameters(const platform::SerialSettings& settings) { m_settings = settings; }

    // "COM1" is /dev/ttyS0; a device's path or name ("/dev/ttyUSB0", "ttyUSB0") works too. False when the port is missing, is in
    // use or refuses the settings. Of the flags only the access mode counts.
    [[nodiscard]] bool Open(std::string_view name, uint32_t flags = kRead);

    // True once the device has gone, as an unplugged adapter does. Its descriptor then stays readable: close the port.
    bool IsDisconnected() const { return m_isDisconnected; }

    // Written bytes are with the driver already.
    bool Flush() override { return IsOpen(); }

protected:
    size_t ReadBytes(void* data, size_t size) override;
    size_t WriteBytes(const void* data, size_t size) override;

private:
    platform::SerialSettings m_settings;
    bool m_isDisconnected = false;
};
