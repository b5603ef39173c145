/*
 * Saves, copies and empties an image, keeping its size and its bytes in step.
 */
#include "Video/QVImage.h"

bool CQVImage::Save(CQVBuffer& file) const
{
    file = m_data;
    return IsValid();
}

void CQVImage::Copy(const CQVImage& other)
{
    m_width = other.m_width;
    m_height = other.m_height;
    m_data = other.m_data;
}

void CQVImage::Clear()
{
    m_width = 0;
    m_height = 0;
    m_data.Clear();
}

void CQVImage::Release()
{
    // A virtual call, so an override's clearing runs too.
    Clear();
    m_data.Reset();
}
