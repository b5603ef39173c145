// The opening and closing of a session.
#include "Servers/Mobile/MobileSession.h"

namespace mobile
{

void Session::Open(uint32_t sessionId)
{
    inUse = true;
    id = sessionId;
    pictures.lastMode = 0;
    pictures.liveSequence = 0;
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
