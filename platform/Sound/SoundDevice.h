// The machine's default loudspeaker or microphone, through ALSA. A machine without one is normal: Open gives null.
// A device belongs to one thread. No call blocks longer than it is told to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

struct _snd_pcm;

namespace platform
{

struct SoundFormat
{
    int samplesPerSecond = 44100;
    int bitsPerSample = 8; // linear PCM: 8 bits are unsigned; 16, 24 and 32 are signed, low byte first
    int channels = 1;

    size_t BytesPerFrame() const { return static_cast<size_t>(channels) * bitsPerSample / 8; }
    size_t BytesPerSecond() const { return BytesPerFrame() * samplesPerSecond; }
};

class SoundDevice
{
public:
    enum class Direction
    {
        Playback,
        Capture
    };

    // `bufferMs` is how much sound the device may hold: ahead of the ear, or waiting to be read.
    static std::unique_ptr<SoundDevice> Open(Direction direction, const SoundFormat& format, int bufferMs);

    SoundDevice(_snd_pcm* pcm, size_t frameSize) : m_pcm(pcm), m_frameSize(frameSize) {}
    ~SoundDevice(); // drops what was not heard yet
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Both wait at most `timeoutMs` for the device, move as many whole frames as it allows and give the count of bytes.
    size_t Play(std::span<const uint8_t> samples, int timeoutMs);
    size_t Capture(std::span<uint8_t> samples, int timeoutMs);

    // True once the device has gone away, for instance unplugged.
    bool IsLost() const { return m_lost; }

private:
    template <class Transfer>
    size_t Move(Transfer transfer, int timeoutMs);

    _snd_pcm* m_pcm;
    size_t m_frameSize;
    bool m_lost = false;
};

} // namespace platform
