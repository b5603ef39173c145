#include "Pages/Video/StreamPreview.h"

#include "Bubble/Typed/QVBubbleImage.h"
#include "Pages/Video/VideoStreams.h"
#include "System/App/QVDico.h"
#include "System/App/ShownText.h"
#include "System/Text/Format.h"
#include "Video/QVJpeg.h"

namespace
{

constexpr int kSpeedMode = 2;
constexpr uint32_t kRateWindowSeconds = 2;

std::string GetNewestType(const CQVVideoBasic& stream)
{
    CQVBubble newest;
    return std::string(stream.GetDistributor()->ReadLast(newest) ? CQVBubble::GetTypeName(newest.GetType()) : "");
}

float MeasureBitRate(CQVVideoBasic& stream, CQVFlowStat& meter)
{
    stream.TransferFlowStat(meter);
    return static_cast<float>(meter.GetReceiveRate(kRateWindowSeconds));
}

} // namespace

StreamPreview::StreamPreview(CQVVideoManager& manager, CQVVideoBasic& stream)
    : m_manager(manager), m_stream(stream), m_device(*stream.GetPeriph()), m_second(FindSecondStream(stream)),
      m_audioIn(m_device.GetAudioList().GetHead()), m_audioOut(m_device.GetSpeakerList().GetHead())
{
    if (const CQVSIPBasic* call = m_device.GetSIPList().GetHead())
    {
        m_audioIn = m_audioIn ? m_audioIn : call->GetAudioIn();
        m_audioOut = m_audioOut ? m_audioOut : call->GetSpeaker();
    }

    // The readers start first, so that they get the first key frame.
    m_manager.StartStream(m_stream.GetGUID());
    m_player.SetSource(m_stream.GetDistributor(), kSpeedMode, 0, 0, 0);
    m_player.Start();
    m_device.StartDevice(&m_stream);

    if (m_audioIn)
        m_listener.Start(*m_audioIn);
    if (m_audioOut && m_audioOut->GetSettings().frequency > 0)
    {
        SetPcmFormat(m_microphone, *m_audioOut);
        m_microphone.Start();
    }
}

StreamPreview::~StreamPreview()
{
    m_player.Stop();
    m_manager.StopStream(m_stream.GetGUID());
    m_device.StopDevice();
    m_listener.Stop();
    m_microphone.Stop();
}

bool StreamPreview::TakeNextPicture()
{
    return m_player.GetNextImage(m_picture);
}

void StreamPreview::CarrySound()
{
    if (m_audioIn && m_audioIn->IsConnected())
        m_listener.Play();
    if (CQVBuffer samples; m_audioOut && m_audioOut->IsConnected() && m_microphone.Read(samples))
    {
        m_audioOut->PushAudio(BubbleType::Wave, samples, {m_audioOut->GetSettings().frequency, kBitsPerSample, 1},
                              CQVBubble::kNoTimestamp);
    }
}

std::string StreamPreview::TFigures::Describe() const
{
    std::string line = codec;
    const auto append = [&line](bool known, const std::string& part) {
        if (known)
            line += (line.empty() ? "" : ", ") + part;
    };
    append(width != 0, std::to_string(width) + "x" + std::to_string(height));
    append(frameSize != 0, FormatShownByteSize(static_cast<double>(frameSize), 2) + " " + Translate("par image"));
    append(frameRate != 0, FormatShownNumber(frameRate, 1) + " Fps"); // not translated
    append(bitRate != 0, FormatShownBitRate(bitRate, 2));
    line.erase(line.find_last_not_of(", ") + 1);
    return line;
}

std::optional<StreamPreview::TFigures> StreamPreview::MeasureFirstStream()
{
    if (!m_stream.IsConnected())
        return std::nullopt;
    return TFigures{.codec = GetNewestType(m_stream),
                    .width = m_picture.GetWidth(),
                    .height = m_picture.GetHeight(),
                    .frameSize = m_player.GetAverageFrameSize().value_or(0),
                    .frameRate = m_stream.GetFrameRate(),
                    .bitRate = MeasureBitRate(m_stream, m_firstMeter)};
}

std::optional<StreamPreview::TFigures> StreamPreview::MeasureSecondStream()
{
    if (!m_second && !m_device.RebuildsSecondStream())
        return std::nullopt;
    MeasureAnalysedImage();
    m_secondFigures.codec = m_second ? GetNewestType(*m_second) : "-> JPEG/BITMAP";
    m_secondFigures.bitRate = m_second && m_second->IsConnected() ? MeasureBitRate(*m_second, m_secondMeter) : 0;
    return m_secondFigures;
}

void StreamPreview::MeasureAnalysedImage()
{
    const CQVVideoManager::CQVVideoConfig* pipeline = m_manager.FindVideoConfig(m_stream.GetGUID());
    CQVBubbleJpeg bubble;
    CQVJpeg jpeg;
    if (!pipeline || !pipeline->GetImageBuffer()->GetLastJpeg(bubble, m_lastAnalysed) || !bubble.GetImage(jpeg))
        return;
    m_secondFigures.width = jpeg.GetWidth();
    m_secondFigures.height = jpeg.GetHeight();
    m_secondFigures.frameSize = jpeg.GetSize();
    m_secondFigures.frameRate = (m_second && m_second->IsConnected() ? *m_second : m_stream).GetFrameRate();
}
