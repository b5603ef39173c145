#include "Export/QVImageExport.h"

#include "Bubble/Typed/QVBubbleImage.h"
#include "Export/ExportText.h"
#include "System/IO/Files.h"
#include "System/Text/DateText.h"
#include "System/Text/Format.h"
#include "System/Text/PathText.h"
#include "System/Xml/QVXMLParser.h"
#include "Video/Graphics/QVGdi.h"
#include "Video/QVJpeg.h"
#include "platform/FileSystem.h"

namespace
{

constexpr int kQuality = 90;

std::string FormatComment(std::string_view name, const CQVBubble& bubble)
{
    const auto element = [](const std::string& tag, const std::string& value) {
        return "  <" + tag + ">" + value + "</" + tag + ">\r\n";
    };
    return "<export>\r\n" + element("guid", CQVObject::NewGUID().ToString()) + element("src", bubble.GetSourceGUID().ToString()) +
           element("image", bubble.GetBubbleGUID().ToString()) + element("name", EscapeExportName(name)) +
           element("dategmt", FormatUInt64(bubble.GetTime())) + element("dateloc", FormatUInt64(bubble.GetLocalTime())) +
           "</export>\r\n";
}

bool Encode(std::string_view name, const CQVBubble& bubble, CQVJpeg& jpeg)
{
    const std::shared_ptr<const CQVBitmap> image = CQVBubbleBitmap(bubble).GetBitmap();
    if (!image)
        return false;
    CQVBitmap captioned;
    if (!AddCaptionBand(*image, name, FormatDateTime(bubble.GetLocalTime(), kDateShortYearMs, kInUtc), captioned))
        captioned.CopyFrom(*image);
    return CQVJpeg::EncodeMarked(captioned, jpeg, kQuality, FormatComment(name, bubble)) || jpeg.Encode(captioned, kQuality);
}

} // namespace

using CQVImageExport = CQVBubbleExportManager::CQVImageExport;

bool CQVImageExport::StartJob(std::string_view folder, std::string_view name, const CQVBubble& bitmap, CQVJpeg& jpeg)
{
    ChoosePlace(folder, std::string(name) + "_" + FormatDateTime(bitmap.GetLocalTime(), kDateFileNameMs, kInUtc), ".jpg");
    return Encode(name, bitmap, jpeg) && platform::WriteFileAtomically(ToNative(GetFullPath()), AsText(jpeg.GetBytes())) &&
           ReadBack() == Reading::Whole;
}

bool CQVImageExport::Load(std::string_view folder, std::string_view name)
{
    SetPlace(folder, name);
    switch (ReadBack())
    {
    case Reading::Whole: return true;
    case Reading::Foreign: return false;
    case Reading::Damaged: break;
    }
    ListAsDamaged(platform::GetFileInfo(ToNative(GetFullPath())).value_or(platform::FileInfo{}).size);
    return true;
}

// An image export is written at once and whole, so one that cannot be read or is empty is damaged. A plain JPEG, without the
// mark, is somebody else's.
CQVImageExport::Reading CQVImageExport::ReadBack()
{
    const std::optional<std::string> file = platform::ReadWholeFile(ToNative(GetFullPath()));
    if (!file || file->empty())
        return Reading::Damaged;
    if (!CQVJpeg::HasMark(*file))
        return Reading::Foreign;

    CQVJpeg jpeg;
    std::string comment;
    CQVXMLParser parser;
    if (!jpeg.Load(AsBytes(*file)) || !CQVJpeg::CheckMark(jpeg, comment) || !parser.ParseData(comment) ||
        !parser.FindNodeExact("export"))
        return Reading::Damaged;

    const auto value = [&](std::string_view tag) {
        const CQVXMLNode* node = parser.FindNodeExact(tag);
        return node ? node->GetValue() : std::string();
    };
    const uint64_t time = ParseUInt64(value("dategmt"));
    SetDescription({.guid = CQVGUID::Parse(value("guid")),
                    .date = time,
                    .name = GetFileTitlePart(GetFullPath()),
                    .begin = time,
                    .end = time,
                    .streams = {{CQVGUID::Parse(value("src")), {}, UnescapeExportName(value("name")), {}}}});
    Report(ExportStatus::Finished, 100, file->size());
    return Reading::Whole;
}
