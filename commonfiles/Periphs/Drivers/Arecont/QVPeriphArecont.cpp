#include "Periphs/Drivers/Arecont/QVPeriphArecont.h"

#include "Periphs/Drivers/Arecont/QVVideoArecont.h"

namespace
{

std::string Numbered(std::string_view name, int stream, std::string_view after)
{
    std::string path(name);
    if (stream != 0)
        path += std::to_string(stream);
    return path.append(after);
}

} // namespace

std::string CQVPeriphArecont::GetSetPath(int stream) const
{
    return Numbered("/set", stream, "?");
}

std::string CQVPeriphArecont::GetMjpegPath(int stream) const
{
    return Numbered("/mjpeg", stream, "?");
}

std::string CQVPeriphArecont::GetH264Path(int stream) const
{
    return Numbered("/h264.sdp", stream, "");
}

std::string CQVPeriphArecont::GetImagePath(int stream) const
{
    return Numbered("/image", stream, "?");
}

CQVVideoBasic* CQVPeriphArecont::CreateVideo(std::string_view codec, int listIndex)
{
    std::unique_ptr<CQVVideoBasic> video;
    if (codec == kCodecMJPEG)
        video = std::make_unique<CQVVideoArecont>();
    else if (codec == kCodecH264)
        video = std::make_unique<CQVVideoArecontH264>();
    else
        video = std::make_unique<CQVVideoBasic>();
    return Attach(std::move(video), listIndex);
}
