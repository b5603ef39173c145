#include "Servers/RealTime/Commands/CommandCall.h"

#include "System/Text/DateText.h"
#include "System/Values/QVMask.h"

namespace realtime
{

int32_t CommandCall::ReadInt(int32_t fallback)
{
    const int32_t value = in.I32();
    return in.Ok() ? value : fallback;
}

CQVMask CommandCall::ReadMask()
{
    CQVMask mask;
    if (size_t offset = in.Position(); in.Ok() && mask.ReadFromBuffer(m_data, offset))
        in.Seek(offset);
    return mask;
}

CQVGUID CommandCall::ReadLoneGUID()
{
    const CQVGUID guid = in.GUID();
    QV_LOG_COMMAND(*this, "guid=%s", guid.ToString().c_str());
    return guid;
}

std::string CommandCall::ReadText()
{
    return std::string(in.FixedText(ReadCount(1)));
}

size_t CommandCall::ReadCount(size_t itemSize)
{
    const uint32_t count = in.U32();
    if (in.CanHold(count, itemSize))
        return count;
    m_malformed = true;
    in.Fail();
    return 0;
}

std::string FormatCommandDate(uint64_t time)
{
    return FormatDateTime(time, kDateHttp, kInUtc);
}

} // namespace realtime
