// The loudspeaker and the microphone of this machine, for the pages on which the operator listens to a device or talks to it.
// A page owns each and calls it from its own thread; the device is used by the object's thread alone. Without a device, or with
// a format that it refuses, the object stays started and silent.
//
// The thread calls the virtual functions of the most derived class, so delete stops the object before any of its destructors
// runs (CQVStopFirst). A page holds it inside itself, where delete does not reach it, and stops it before it goes.
#pragma once

#include "System/Buffer/QVRotateBuffer.h"
#include "System/Containers/QVFifo.h"
#include "System/Thread/QVStopFirst.h"
#include "System/Thread/QVThread.h"
#include "platform/Sound/SoundDevice.h"

class CQVAudioWave : public CQVStopFirst, public CQVObject
{
public:
    static constexpr int kFormatPcm = 1; // the only format tag that opens; 8-bit samples are unsigned

    // For the next Start. The default is PCM at 44100 Hz, 8 bits, mono.
    void SetFormat(int formatTag, int samplesPerSecond, int bitsPerSample, int channels);

    bool Start();
    void Stop();
    bool IsOpen() const { return m_open; }

protected:
    CQVAudioWave(std::string_view name, platform::SoundDevice::Direction direction);

    virtual void DropSamples() = 0;
    virtual bool Transfer(platform::SoundDevice& device, const platform::SoundFormat& format) = 0; // false when idle

    void StopBeforeDestroy() override { Stop(); }

    CQVThread m_thread;

private:
    bool OpenDevice();
    bool ThreadStep();

    platform::SoundDevice::Direction m_direction;
    platform::SoundFormat m_nextFormat;
    platform::SoundFormat m_format;
    std::unique_ptr<platform::SoundDevice> m_device;
    std::atomic<bool> m_open = false;
};

// Plays in blocks of 200 ms, so nothing is heard until that much is waiting.
class CQVAudioReader : public CQVAudioWave
{
public:
    CQVAudioReader();
    std::string_view GetClassName() const override { return "CQVAudioReader"; }

    // Samples that do not fit beside those waiting (1 MiB) are lost.
    void Write(ByteSpan samples);

private:
    void DropSamples() override;
    bool Transfer(platform::SoundDevice& device, const platform::SoundFormat& format) override;

    CQVRotateBuffer m_samples;
    CQVBuffer m_block;
};

// Captures blocks of 4000 bytes and keeps the 10 newest.
class CQVAudioRecorder : public CQVAudioWave
{
public:
    CQVAudioRecorder();
    std::string_view GetClassName() const override { return "CQVAudioRecorder"; }

    // The oldest block. False, with `block` unchanged, when none is waiting.
    [[nodiscard]] bool Read(CQVBuffer& block);

private:
    void DropSamples() override;
    bool Transfer(platform::SoundDevice& device, const platform::SoundFormat& format) override;

    CQVFifo<CQVBuffer> m_blocks;
    CQVBuffer m_block;
};
