#include "System/IO/QVSerialPort.h"

#include "System/NativeText.h"
#include "platform/Stream.h"

using platform::StreamStatus;

namespace
{

constexpr int kTransferTimeoutMs = 10;

} // namespace

void CQVSerialPort::SetParameters(uint32_t speed, uint8_t dataBits, uint8_t stopBits, uint8_t parity, uint8_t dtrControl,
                                  uint8_t rtsControl)
{
    constexpr uint8_t kControlBits = 3;
    m_settings = {.speed = speed,
                  .dataBits = dataBits,
                  .stopBits = static_cast<platform::StopBits>(stopBits),
                  .parity = static_cast<platform::Parity>(parity),
                  .dtr = static_cast<platform::LineControl>(dtrControl & kControlBits),
                  .rts = static_cast<platform::LineControl>(rtsControl & kControlBits)};
}

bool CQVSerialPort::Open(std::string_view name, uint32_t flags)
{
    Close();
    m_isDisconnected = false;
    const platform::NativeString device = platform::GetSerialDevicePath(ToNative(name));
    const std::string path = FromNative(device);
    return Attach(path, platform::File(platform::OpenSerialPort(device, GetAccess(flags), m_settings)));
}

size_t CQVSerialPort::ReadBytes(void* data, size_t size)
{
    const platform::StreamResult result = platform::ReadSome(GetDescriptor(), data, size, kTransferTimeoutMs);
    if (result.status == StreamStatus::Closed)
        errno = EIO;
    if (!Check(result.status == StreamStatus::Done || result.status == StreamStatus::TimedOut))
        m_isDisconnected = GetLastError() != EBADF;
    return result.count;
}

size_t CQVSerialPort::WriteBytes(const void* data, size_t size)
{
    const platform::StreamResult result = platform::WriteExactly(GetDescriptor(), data, size, kTransferTimeoutMs);
    Check(result.status == StreamStatus::Done);
    return result.count;
}
