/*
 * Checks that a JPEG whose coded data does not fill the size in its frame header is reported, for
 * a single picture and over a stream. The false pictures are real ones with only their header
 * bytes changed, so the scan still holds the macroblocks of the old size.
 */
#include "Video/Codecs/JpegCheck.h"
#include "support/Clips.h"

#include <gtest/gtest.h>

using namespace test;

namespace
{

std::string WithSize(std::string file, int width, int height)
{
    // In the baseline frame header the marker, length and precision take 5 bytes; then come height
    // and width, high byte first. The file is a copy, so the caller's picture stays as it was.
    const size_t frame = file.find("\xFF\xC0");
    file[frame + 5] = static_cast<char>(height >> 8);
    file[frame + 6] = static_cast<char>(height);
    file[frame + 7] = static_cast<char>(width >> 8);
    file[frame + 8] = static_cast<char>(width);
    return file;
}

std::string Jpeg(int width, int height, Arguments options = {})
{
    return MakeClip(
               {.codec = ClipCodec::Mjpeg, .width = width, .height = height, .frames = 1, .encoderOptions = std::move(options)})
        .Stream();
}

} // namespace

TEST(JpegCheck, APictureMustHoldTheSizeThatItAnnounces)
{
    const std::string picture = Jpeg(320, 240);
    const std::string wide = Jpeg(1280, 720);
    const std::string odd = Jpeg(330, 250, {"-pix_fmt", "yuvj444p", "-huffman", "optimal"});
    // Despite the name, this is what comes before the scan, so there is no coded data to compare
    // with the size.
    const std::string scan = picture.substr(0, picture.find("\xFF\xDA"));
    std::string damaged = picture;
    damaged[damaged.size() / 2] = '\xFF'; // a marker in the midst of the coded data ends it there
    damaged[damaged.size() / 2 + 1] = '\xD7';
    // The size is false on purpose: no fault then proves that the scan was not walked. It must be
    // changed first, since WithSize looks for the baseline marker that the next line replaces.
    std::string progressive = WithSize(picture, 640, 480);
    progressive[progressive.find("\xFF\xC0") + 1] = '\xC2';
    const struct
    {
        const char* name;
        std::string file;
        std::optional<std::string_view> fault;
    } cases[]{
        {"4:2:0, even", picture, std::nullopt},
        {"4:2:0, 1280 x 720", wide, std::nullopt},
        {"4:4:4 with its own tables, an odd size", odd, std::nullopt},
        {"twice its height", WithSize(picture, 320, 480), jpeg::kSizeDisagrees},
        {"twice its width", WithSize(picture, 640, 240), jpeg::kSizeDisagrees},
        {"half its height", WithSize(picture, 320, 120), jpeg::kSizeDisagrees},
        {"half its size", WithSize(wide, 640, 360), jpeg::kSizeDisagrees},
        {"no height", WithSize(picture, 320, 0), jpeg::kSizeDisagrees},
        {"65535 by 65535", WithSize(picture, 65535, 65535), jpeg::kSizeDisagrees},
        {"a marker in the midst of its data", damaged, jpeg::kSizeDisagrees},
        {"a progressive frame, which is not walked", progressive, std::nullopt},
        {"its headers only", scan, std::nullopt},
    };
    for (const auto& [name, file, fault] : cases)
        EXPECT_EQ(jpeg::CheckScan(AsBytes(file)), fault) << name;
}

// A stream's pictures are walked while their frame header is new, so a picture that announces another size is always walked.
TEST(JpegCheck, AStreamWalksEveryPictureWhoseHeaderIsNew)
{
    const std::string picture = Jpeg(320, 240);
    const std::string larger = Jpeg(640, 480);
    const std::string lying = WithSize(picture, 640, 480);
    // One guard sees the whole list, so the order matters. The last entry is refused although its
    // header passed two steps earlier: the picture between them has replaced the header that the
    // guard remembers.
    jpeg::ScanGuard guard;
    const std::vector<std::pair<const std::string*, std::optional<std::string_view>>> pictures{
        {&picture, std::nullopt}, {&picture, std::nullopt},       {&lying, jpeg::kSizeDisagrees},
        {&larger, std::nullopt},  {&lying, std::nullopt}, // the header of a whole picture, which is not walked again
        {&picture, std::nullopt}, {&lying, jpeg::kSizeDisagrees},
    };
    for (size_t index = 0; index < pictures.size(); ++index)
        EXPECT_EQ(guard.Check(AsBytes(*pictures[index].first)), pictures[index].second) << index;
}
