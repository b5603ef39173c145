/*
 * Moves sound between callers and a sound device on a worker thread. The base class opens the
 * device when the thread starts, then each step hands it to the derived class for one transfer.
 * Playback takes bytes from a ring that the caller fills; capture puts full blocks into a queue
 * that the caller empties.
 */
#include "Video/QVAudioWave.h"

using platform::SoundDevice;
using platform::SoundFormat;

namespace
{

constexpr int kPlaybackBlockMs = 200;
constexpr int kDeviceBufferMs = 8 * kPlaybackBlockMs;
constexpr size_t kMaxWaitingSamples = 1024 * 1024;
constexpr size_t kCaptureBlockSize = 4000;
constexpr size_t kMaxCapturedBlocks = 10;
constexpr int kDeviceWaitMs = 100; // also the longest that a stop waits

} // namespace

CQVAudioWave::CQVAudioWave(std::string_view name, SoundDevice::Direction direction)
    : m_thread(name, [this] { return ThreadStep(); }), m_direction(direction)
{
    m_thread.SetOnStart([this] { return OpenDevice(); });
}

void CQVAudioWave::SetFormat(int formatTag, int samplesPerSecond, int bitsPerSample, int channels)
{
    m_nextFormat = {samplesPerSecond, formatTag == kFormatPcm ? bitsPerSample : 0, channels};
}

bool CQVAudioWave::Start()
{
    if (m_thread.IsStarted())
        return true;
    // The worker uses this copy, so a format set while it runs waits for the next start and cannot
    // change a block halfway.
    m_format = m_nextFormat;
    DropSamples();
    return m_thread.Start();
}

void CQVAudioWave::Stop()
{
    // The thread has to end first, because its steps use the device that is released below.
    m_thread.Stop();
    m_open = false;
    m_device.reset();
}

// Opening can take seconds with a sound server, so it is not done on the page's thread.
bool CQVAudioWave::OpenDevice()
{
    m_device = SoundDevice::Open(m_direction, m_format, kDeviceBufferMs);
    m_open = m_device != nullptr;
    return m_open;
}

bool CQVAudioWave::ThreadStep()
{
    if (!m_device->IsLost())
        return Transfer(*m_device, m_format);
    m_open = false;
    // This runs on the worker itself, so it only asks for the stop; Stop() releases the device
    // later.
    m_thread.RequestStop();
    return false;
}

CQVAudioReader::CQVAudioReader() : CQVAudioWave("CQVAudioReader", SoundDevice::Direction::Playback)
{
    m_thread.WakeOn(m_samples.GetWakeSource());
}

void CQVAudioReader::Write(ByteSpan samples)
{
    // Without a device nothing would ever empty the ring, and it would log an overflow for every write.
    if (m_thread.IsRunning())
        m_samples.Write(samples);
}

void CQVAudioReader::DropSamples()
{
    m_samples.Init(kMaxWaitingSamples, false, kMaxWaitingSamples);
    m_block.Clear();
}

bool CQVAudioReader::Transfer(SoundDevice& device, const SoundFormat& format)
{
    if (m_block.IsEmpty())
    {
        // 8000 samples per second with 2-byte frames give 1600 frames, or 3200 bytes. A format
        // without a rate or frame size gives 0 and plays nothing.
        const size_t blockSize = format.samplesPerSecond * kPlaybackBlockMs / 1000 * format.BytesPerFrame();
        if (blockSize == 0 || m_samples.GetAvailable() < blockSize)
            return false;
        m_samples.AppendTo(m_block, blockSize);
    }
    // The device may take only part of the block; the rest stays and is offered again before new
    // samples are fetched.
    m_block.RemoveHead(device.Play(m_block, kDeviceWaitMs));
    return true;
}

CQVAudioRecorder::CQVAudioRecorder()
    : CQVAudioWave("CQVAudioRecorder", SoundDevice::Direction::Capture), m_blocks(kMaxCapturedBlocks)
{
}

bool CQVAudioRecorder::Read(CQVBuffer& block)
{
    std::optional<CQVBuffer> oldest = m_blocks.Pop();
    // When no block is waiting, the caller's buffer is left as it was.
    if (oldest)
        block = std::move(*oldest);
    return oldest.has_value();
}

void CQVAudioRecorder::DropSamples()
{
    m_blocks.Clear();
    m_block.Clear();
}

bool CQVAudioRecorder::Transfer(SoundDevice& device, const SoundFormat& format)
{
    // Rounded down to whole frames: with 6 bytes per frame, 4000 becomes 3996.
    const size_t blockSize = kCaptureBlockSize - kCaptureBlockSize % format.BytesPerFrame();
    const size_t filled = m_block.GetSize();
    // Extend makes room for the missing part, and Resize then cuts the block back to what the
    // device delivered.
    m_block.Resize(filled + device.Capture(m_block.Extend(blockSize - filled), kDeviceWaitMs));
    // A partial block stays for the next step; a full one moves to the queue and leaves an empty
    // buffer behind.
    if (m_block.GetSize() == blockSize)
        m_blocks.Push(std::exchange(m_block, {}));
    return true;
}
