#include "platform/Sound/SoundDevice.h"

#include <alsa/asoundlib.h>
#include <mutex>

namespace platform
{
namespace
{

snd_pcm_format_t SampleFormat(int bitsPerSample)
{
    switch (bitsPerSample)
    {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    case 32: return SND_PCM_FORMAT_S32_LE;
    default: return SND_PCM_FORMAT_UNKNOWN;
    }
}

void IgnoreMessage(const char*, int, const char*, int, const char*, ...) {}

// ALSA would print a page of complaints on every machine without a sound card.
void SilenceAlsa()
{
    static std::once_flag once;
    std::call_once(once, snd_lib_error_set_handler, IgnoreMessage);
}

// Short periods whatever the buffer's length, so that captured sound arrives promptly.
bool SetHardwareParameters(snd_pcm_t* pcm, const SoundFormat& format, int bufferMs)
{
    snd_pcm_hw_params_t* parameters = nullptr;
    snd_pcm_hw_params_alloca(&parameters);
    unsigned periodUs = 50'000;
    unsigned bufferUs = static_cast<unsigned>(bufferMs) * 1000;
    return snd_pcm_hw_params_any(pcm, parameters) >= 0 &&
           snd_pcm_hw_params_set_access(pcm, parameters, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
           snd_pcm_hw_params_set_format(pcm, parameters, SampleFormat(format.bitsPerSample)) >= 0 &&
           snd_pcm_hw_params_set_channels(pcm, parameters, format.channels) >= 0 &&
           snd_pcm_hw_params_set_rate(pcm, parameters, format.samplesPerSecond, 0) >= 0 &&
           snd_pcm_hw_params_set_period_time_near(pcm, parameters, &periodUs, nullptr) >= 0 &&
           snd_pcm_hw_params_set_buffer_time_near(pcm, parameters, &bufferUs, nullptr) >= 0 &&
           snd_pcm_hw_params(pcm, parameters) >= 0;
}

} // namespace

std::unique_ptr<SoundDevice> SoundDevice::Open(Direction direction, const SoundFormat& format, int bufferMs)
{
    if (SampleFormat(format.bitsPerSample) == SND_PCM_FORMAT_UNKNOWN || format.channels <= 0 || format.samplesPerSecond <= 0)
        return nullptr;

    SilenceAlsa();
    snd_pcm_t* pcm = nullptr;
    const snd_pcm_stream_t stream = direction == Direction::Playback ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE;
    if (snd_pcm_open(&pcm, "default", stream, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    auto device = std::make_unique<SoundDevice>(pcm, format.BytesPerFrame());
    return SetHardwareParameters(pcm, format, bufferMs) ? std::move(device) : nullptr;
}

SoundDevice::~SoundDevice()
{
    snd_pcm_drop(m_pcm);
    snd_pcm_close(m_pcm);
}

// The first transfer starts the stream, and so does the first one after an underrun or an overrun.
template <class Transfer>
size_t SoundDevice::Move(Transfer transfer, int timeoutMs)
{
    snd_pcm_sframes_t frames = transfer();
    if (frames == 0 || frames == -EAGAIN)
    {
        snd_pcm_wait(m_pcm, timeoutMs);
        frames = transfer();
    }
    if (frames >= 0)
        return static_cast<size_t>(frames) * m_frameSize;
    if (frames != -EAGAIN && snd_pcm_recover(m_pcm, static_cast<int>(frames), 1) < 0)
        m_lost = true;
    return 0;
}

size_t SoundDevice::Play(std::span<const uint8_t> samples, int timeoutMs)
{
    return Move([&] { return snd_pcm_writei(m_pcm, samples.data(), samples.size() / m_frameSize); }, timeoutMs);
}

size_t SoundDevice::Capture(std::span<uint8_t> samples, int timeoutMs)
{
    return Move([&] { return snd_pcm_readi(m_pcm, samples.data(), samples.size() / m_frameSize); }, timeoutMs);
}

} // namespace platform
