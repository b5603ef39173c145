// The opening and closing of a session.
#include "Servers/Mobile/MobileSession.h"

#include "Servers/Mobile/MobileReader.h"

namespace mobile
{

uint64_t PictureState::ResolveTime(int64_t wireTime) const
{
    // The latest first: both passes of the repeated hour may be among them.
    for (size_t age = 1; age <= answered.size(); ++age)
    {
        const uint64_t instant = answered[(nextAnswered + answered.size() - age) % answered.size()];
        if (instant != 0 && ToWireTime(instant) == wireTime)
            return instant - instant % kFileTimePerMillisecond; // what the wire keeps of it
    }
    return FromWireTime(wireTime);
}

void PictureState::RememberAnswer(uint64_t fileTime)
{
    answered[nextAnswered] = fileTime;
    nextAnswered = (nextAnswered + 1) % answered.size();
}

void Session::Open(uint32_t sessionId)
{
    inUse = true;
    id = sessionId;
    pictures.lastMode = 0;
    pictures.liveSequence = 0;
    pictures.answered.fill(0);
    codecs.FreeAll();
}

void Session::Close()
{
    inUse = false;
    EndVideoExport();
    download.Close();
    codecs.FreeAll();
}

void Session::EndVideoExport()
{
    if (!IsExportingVideo())
        return;
    video.CloseFile();
    codecs.ReleaseExportDecoder();
    video.Unbind();
    transfer = Transfer::None;
}

} // namespace mobile
