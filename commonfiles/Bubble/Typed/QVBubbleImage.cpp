/*
 * Keeps bitmap and JPEG images in bubbles as file bytes or, for bitmaps, also as a decoded picture
 * behind a payload that writes its file on first demand. The bitmap readers look for that picture
 * first and fall back to parsing bytes. So a picture can be passed on, measured and reduced before
 * any file is made.
 */
#include "Bubble/Typed/QVBubbleImage.h"

#include "System/Buffer/ByteIO.h"
#include "Video/QVPicture.h"

#include <mutex>

namespace
{

class PicturePayload final : public BubblePayload
{
public:
    explicit PicturePayload(TPicturePtr picture) : m_picture(std::move(picture)) {}

    const TPicturePtr& GetPicture() const { return m_picture; }

    size_t GetSize() const override
    {
        // A row of 3 bytes a pixel, padded to a multiple of 4: a width of 5 gives 15 bytes,
        // rounded up to 16.
        const size_t stride = (3 * static_cast<size_t>(m_picture->GetWidth()) + 3) & ~size_t{3};
        return CQVBitmap::kFileHeaderSize + stride * m_picture->GetHeight();
    }

    ByteSpan GetBytes() const override
    {
        // Copies of a bubble share this payload, so several threads may ask at once; one fills
        // m_file and the others wait until it is done.
        std::call_once(m_saved, [this] { Save(); });
        return m_file;
    }

private:
    // Headers already promise the length, so a picture that cannot be converted becomes that many zeros, which no reader loads.
    void Save() const
    {
        const std::shared_ptr<const CQVBitmap> bitmap = m_picture->GetBitmap();
        if (bitmap && bitmap->Save(m_file) && m_file.GetSize() == GetSize())
            return;
        m_file.Resize(GetSize());
        m_file.Fill(0);
    }

    TPicturePtr m_picture;
    mutable std::once_flag m_saved;
    mutable CQVBuffer m_file;
};

CQVBuffer ToFile(const CQVImage& image)
{
    CQVBuffer file;
    image.Save(file);
    return file;
}

} // namespace

void CQVBubbleBitmap::SetImage(const CQVImage& image)
{
    Fill(BubbleType::Bitmap, ToFile(image));
}

bool CQVBubbleBitmap::GetImage(CQVImage& image) const
{
    auto* target = dynamic_cast<CQVBitmap*>(&image);
    const TPicturePtr picture = GetPicture();
    // Only a CQVBitmap can take its pixels straight from the picture; another image type loads the
    // file bytes, which makes a picture payload write them.
    if (!target || !picture)
        return GetLength() != 0 && image.Load(GetPayload());

    const std::shared_ptr<const CQVBitmap> bitmap = picture->GetBitmap();
    if (bitmap)
        target->CopyFrom(*bitmap);
    return bitmap != nullptr;
}

void CQVBubbleBitmap::SetPicture(TPicturePtr picture)
{
    // Empties the bubble and resets its offset and key flag first, so a null picture leaves a
    // Bitmap bubble with no bytes.
    Fill(BubbleType::Bitmap, {});
    if (picture)
        SharePayload(BubbleType::Bitmap, std::make_shared<PicturePayload>(std::move(picture)));
}

TPicturePtr CQVBubbleBitmap::GetPicture() const
{
    const auto* payload = dynamic_cast<const PicturePayload*>(GetSharedPayload().get());
    return payload ? payload->GetPicture() : nullptr;
}

std::shared_ptr<const CQVBitmap> CQVBubbleBitmap::GetBitmap() const
{
    if (const TPicturePtr picture = GetPicture())
        return picture->GetBitmap();
    auto bitmap = std::make_shared<CQVBitmap>();
    return GetImage(*bitmap) ? bitmap : nullptr;
}

int CQVBubbleBitmap::GetWidth() const
{
    if (const TPicturePtr picture = GetPicture())
        return picture->GetWidth();

    constexpr size_t kWidthOffset = 18;
    ByteReader reader(GetPayload());
    reader.Seek(kWidthOffset);
    return std::max(reader.I32(), 0);
}

bool CQVBubbleBitmap::Reduce(int factor)
{
    if (factor == 1)
        return GetWidth() != 0;
    if (const TPicturePtr picture = GetPicture())
    {
        const TPicturePtr reduced = picture->Reduced(static_cast<float>(factor));
        if (reduced)
            SetPicture(reduced);
        return reduced != nullptr;
    }
    // Plain bytes are decoded, reduced and encoded again; if either of the first two steps fails,
    // the bubble keeps its old payload.
    CQVBitmap bitmap;
    if (!GetImage(bitmap) || !bitmap.Reduce(static_cast<float>(factor)))
        return false;
    SetImage(bitmap);
    return true;
}

void CQVBubbleJpeg::SetImage(const CQVImage& jpeg)
{
    SetData(ToFile(jpeg));
}

bool CQVBubbleJpeg::GetImage(CQVImage& jpeg) const
{
    return GetLength() != 0 && jpeg.Load(GetPayload());
}
