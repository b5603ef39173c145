// A captioned JPEG whose sealed comment says where it comes from. It is written on the caller's thread.
// QVExport.h has the owner and the locks.
#pragma once

#include "Export/QVExport.h"

class CQVBubbleExportManager::CQVImageExport final : public CQVExport
{
public:
    // `jpeg` gets the image, also when the file could not be written.
    [[nodiscard]] bool StartJob(std::string_view folder, std::string_view name, const CQVBubble& bitmap, CQVJpeg& jpeg);

    // A file that cannot be read, or that was marked and no longer reads as an image export, is listed as damaged.
    bool Load(std::string_view folder, std::string_view name) override;

private:
    enum class Reading
    {
        Whole,
        Foreign, // no image export, or not one that can be checked
        Damaged
    };

    Reading ReadBack();
};
