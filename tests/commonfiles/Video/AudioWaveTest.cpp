#include "Video/QVAudioWave.h"
#include "support/Places.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

using namespace test;

namespace
{

// The real ALSA library, whose default device is a pair of files. Each object is deleted, which stops it, also after a failed
// assertion.
class AudioWave : public testing::Test
{
protected:
    AudioWave()
    {
        setenv("ALSA_CONFIG_PATH", m_folder.Path("alsa.conf").c_str(), 1);
        UseDevice("file \"" + m_folder.Path("played") + "\"");
    }

    void UseDevice(const std::string& files)
    {
        WriteFile(m_folder.Path("alsa.conf"), "pcm.default { type file slave.pcm { type null } format raw " + files + " }");
    }

    TempDir m_folder;
};

TEST_F(AudioWave, PlaysWholeBlocksOnly)
{
    std::string samples(2 * 3200 + 1600, 0);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<char>(i % 251);

    // The file is written a device buffer late, so enough silence must follow to push the samples out.
    const std::string sent = samples + std::string(10 * 3200, 0);
    const auto owned = std::make_unique<CQVAudioReader>();
    CQVAudioReader& reader = *owned;
    reader.SetFormat(CQVAudioWave::kFormatPcm, 8000, 16, 1);
    ASSERT_TRUE(reader.Start());
    ASSERT_TRUE(reader.Start());
    reader.Write(AsBytes(sent));
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(m_folder.Path("played")).size() >= samples.size(); }));
    reader.Stop();

    const std::string played = ReadFile(m_folder.Path("played"));
    EXPECT_TRUE(sent.starts_with(played));
    EXPECT_EQ(played.size() % 3200, 0u);
}

TEST_F(AudioWave, CaptureKeepsTheTenNewestBlocks)
{
    UseDevice("file /dev/null infile /dev/urandom");
    const auto owned = std::make_unique<CQVAudioRecorder>();
    CQVAudioRecorder& recorder = *owned;
    CQVBuffer block;
    EXPECT_FALSE(recorder.Read(block));
    ASSERT_TRUE(recorder.Start());
    int blocksRead = 0;
    ASSERT_TRUE(WaitUntil([&] { return recorder.Read(block) && ++blocksRead == 3; }));
    recorder.Stop();
    EXPECT_EQ(block.GetSize(), 4000u);
    EXPECT_GT(std::set(block.begin(), block.end()).size(), 200u) << "the bytes are the device's";

    int waiting = 0;
    while (recorder.Read(block))
        ++waiting;
    EXPECT_LE(waiting, 10);
}

TEST_F(AudioWave, StaysSilentWithoutADeviceAndOpensAfterARestart)
{
    WriteFile(m_folder.Path("alsa.conf"), "");
    using platform::SoundDevice;
    EXPECT_EQ(SoundDevice::Open(SoundDevice::Direction::Playback, {}, 100), nullptr);

    const auto owned = std::make_unique<CQVAudioReader>();
    CQVAudioReader& reader = *owned;
    ASSERT_TRUE(reader.Start());
    reader.Write(AsBytes(std::string(20'000, 0)));
    reader.Stop();
    EXPECT_FALSE(reader.IsOpen());

    // ALSA notices a new configuration by its inode, or by a date a second later.
    WriteFile(m_folder.Path("new.conf"), "pcm.default { type null }");
    std::filesystem::rename(m_folder.Path("new.conf"), m_folder.Path("alsa.conf"));
    ASSERT_TRUE(reader.Start());
    EXPECT_TRUE(WaitUntil([&] { return reader.IsOpen(); }));
}

} // namespace
