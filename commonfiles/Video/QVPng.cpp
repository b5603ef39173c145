#include "Video/QVPng.h"

#include "System/Log.h"

#include <png.h>

namespace
{

struct Reader : png_image
{
    explicit Reader(ByteSpan file) : png_image{.version = PNG_IMAGE_VERSION}
    {
        hasHeader = png_image_begin_read_from_memory(this, file.data(), file.size());
    }
    ~Reader() { png_image_free(this); }

    bool hasHeader;
};

} // namespace

bool CQVPng::Load(ByteSpan file)
{
    Clear();
    const Reader reader(file);
    if (!reader.hasHeader)
    {
        QV_WARNING("codec", "failed png frame decoding %d : parameters", static_cast<int>(reader.warning_or_error));
        return false;
    }
    if (!(reader.format & PNG_FORMAT_FLAG_COLOR) || !IsSaneImageSize(reader.width, reader.height))
    {
        QV_WARNING("codec", "failed png frame decoding : unsupported format");
        return false;
    }
    m_width = static_cast<int>(reader.width);
    m_height = static_cast<int>(reader.height);
    m_channels = reader.format & PNG_FORMAT_FLAG_ALPHA ? 4 : 3;
    m_data.SetData(file);
    return true;
}

void CQVPng::Clear()
{
    CQVImage::Clear();
    m_channels = 0;
}

bool CQVPng::Decode(CQVBitmap& target)
{
    target.Clear();
    if (!IsValid())
        return false;

    Reader reader(m_data);
    const bool hasAlpha = reader.format & PNG_FORMAT_FLAG_ALPHA;
    reader.format = hasAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    reader.flags |= PNG_IMAGE_FLAG_16BIT_sRGB; // or libpng would take 16-bit samples as linear light
    if (reader.hasHeader && target.Create(static_cast<int>(reader.width), static_cast<int>(reader.height), 0, hasAlpha ? 4 : 3) &&
        png_image_finish_read(&reader, nullptr, target.GetPixels(), target.GetStride(), nullptr))
        return true;
    QV_WARNING("codec", "failed png frame decoding %d : data", static_cast<int>(reader.warning_or_error));
    Clear();
    return false;
}
