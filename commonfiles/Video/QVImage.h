// The base of every image: a size and its bytes, which are pixels in a CQVBitmap and a whole file in a CQVJpeg or a CQVPng.
// An image belongs to the thread that uses it; those who share one guard it themselves.
#pragma once

#include "System/Buffer/QVBuffer.h"
#include "System/QVObject.h"

#include <cstdint>

// Above any camera, and low enough that a forged header cannot exhaust the memory.
inline constexpr int kMaxImageSide = 32768;
inline constexpr int64_t kMaxImagePixels = 8192 * 8192;

constexpr bool IsSaneImageSize(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide && width * height <= kMaxImagePixels;
}

class CQVImage : public CQVObject
{
public:
    std::string_view GetClassName() const override { return "CQVImage"; }

    // Takes the image from the bytes of a file. A refused file leaves the image empty.
    [[nodiscard]] virtual bool Load(ByteSpan file) = 0;
    [[nodiscard]] bool LoadBuffer(const CQVBuffer& file) { return Load(file); }

    // Gives the image as a file. An empty image empties `file` and answers false.
    virtual bool Save(CQVBuffer& file) const;

    // Size and bytes only: between bitmaps, use CQVBitmap::CopyFrom.
    void Copy(const CQVImage& other);

    virtual void Clear();
    void Release(); // Clear, and gives the memory back

    bool IsValid() const { return GetSize() != 0; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    size_t GetSize() const { return m_data.GetSize(); }
    uint8_t* GetPixels() { return m_data.GetData(); }
    const uint8_t* GetPixels() const { return m_data.GetData(); }
    ByteSpan GetBytes() const { return m_data; }
    CQVBuffer& GetBuffer() { return m_data; }
    const CQVBuffer& GetBuffer() const { return m_data; }

protected:
    int m_width = 0;
    int m_height = 0;
    CQVBuffer m_data;
};
