// The video export that a client drives frame by frame: the camera and store that its first frame bound it to, where it has
// read up to, the times of its frames and the file that it writes. The index of the file is written when it closes, with the
// frame period that the span of its frames gives.
//
// The session owns it; only the connection's thread "CQVMobileSocket" touches it.
#pragma once

#include "Store/StoreTypes.h"
#include "System/QVGUID.h"
#include "System/QVTime.h"

#include <memory>
#include <optional>
#include <string>

class CQVAvi;
class CQVBubbleFilterStore;
class CQVBubbleFilterVideoDecoder;
class CQVBuffer;

namespace mobile
{

class VideoExport
{
public:
    VideoExport();
    ~VideoExport();
    VideoExport(const VideoExport&) = delete;
    VideoExport& operator=(const VideoExport&) = delete;

    // The frame period of a video export of `frameCount` frames from `first` to `last`: n frames are n - 1 periods apart. It is
    // rounded to the nearest microsecond, the unit of the file's field, so that the file plays neither fast nor slow (whole
    // milliseconds would make 30 frames/s play 1 % fast), and held to [30, 1000] ms.
    static int64_t GetFramePeriodUs(const CQVTime& first, const CQVTime& last, int frameCount);

    // Binds the export to the camera and the store position of its first frame, taken at `firstTime`.
    void Bind(const CQVGUID& camera, std::string cameraName, std::shared_ptr<CQVBubbleFilterStore> store,
              const TStorePosition& position, uint64_t firstTime);
    // The next frame whose picture decodes, as a JPEG. The frames before it whose pictures do not (a truncated or damaged file,
    // a frame that gives no picture) are left out and counted, so that one bad frame does not end the export. False at the end of
    // the recording, which leaves the time of the last frame.
    [[nodiscard]] bool ReadNext(CQVBubbleFilterVideoDecoder& decoder, CQVBuffer& jpeg);
    // The first frame, which the start decoded from the store; when its picture does not decode, the next one that does, whose
    // time becomes the first. False when none does.
    [[nodiscard]] bool TakeFirst(CQVBubbleFilterVideoDecoder& decoder, CQVBuffer& jpeg);
    int GetLeftOutCount() const { return m_leftOut; }

    // "<user> - <camera> - <time of the first frame>.avi", with the characters that no file name may hold made blanks.
    std::string MakeFileName(const std::string& user) const;
    // Under that name in the folder, or with "_2", "_3" before ".avi" when it is taken, so that two exports of one moment, of
    // any sessions, never share a file. The name that it took; nothing when no file could be made.
    [[nodiscard]] std::optional<std::string> OpenFile(const std::string& folder, const std::string& name);
    bool HasFile() const { return m_avi != nullptr; }
    // A frame counts once the file has taken it.
    bool WriteFrame(const CQVBuffer& frame);
    void CloseFile();
    // Closes the file and lets the store go. The count of pictures left out is logged as the export ends.
    void Unbind();

    const CQVGUID& GetCamera() const { return m_camera; }
    const std::string& GetCameraName() const { return m_cameraName; }
    const CQVTime& GetFrameTime() const { return m_frameTime; }
    const CQVTime& GetFirstTime() const { return m_firstTime; }
    const CQVTime& GetLastTime() const { return m_lastTime; }

    uint16_t previewWidth = 0;
    uint16_t previewHeight = 0;

private:
    static bool DecodesWhole(const CQVBuffer& jpeg);

    CQVGUID m_camera;
    std::string m_cameraName;
    std::shared_ptr<CQVBubbleFilterStore> m_store;
    TStorePosition m_cursor;
    CQVTime m_frameTime;
    CQVTime m_firstTime;
    CQVTime m_lastTime;
    int32_t m_frameCount = 0;
    int32_t m_leftOut = 0;
    std::unique_ptr<CQVAvi> m_avi;
};

} // namespace mobile
