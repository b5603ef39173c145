#include "System/Buffer/QVBuffer.h"

#include "System/IO/QVFile.h"
#include "System/Log.h"
#include "System/Resources.h"

bool CQVBuffer::SaveToFile(const std::string& path) const
{
    CQVFile file;
    return file.Open(path, CQVFile::kWrite | CQVFile::kCreate) && file.WriteAll(*this);
}

bool CQVBuffer::LoadFromFile(const std::string& path)
{
    Resize(0);
    CQVFile file;
    if (!file.Open(path))
        return false;

    const int64_t size = file.GetSize();
    if (size >= 0 && size <= INT32_MAX)
    {
        Resize(size, false);
        if (file.ReadAll(*this))
            return true;
    }
    QV_WARNING("storage", "failed to load the %" PRId64 " bytes of file '%s'", size, path.c_str());
    Reset();
    return false;
}

bool CQVBuffer::LoadResource(int id, std::string_view type)
{
    SetData(FindEmbeddedResource(id, type));
    return !IsEmpty();
}
