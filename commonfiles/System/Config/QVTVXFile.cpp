// The tree as bytes (docs/formats/config-tree.md), and the files that hold them.
#include "System/Config/QVTVX.h"

#include "System/Buffer/ByteIO.h"
#include "System/Log.h"
#include "System/NativeText.h"
#include "platform/FileSystem.h"

#include <limits>

namespace
{

constexpr std::string_view kHeader{"_TVX\0\2\0\0", 8};
constexpr size_t kHeaderBytesChecked = 6;
constexpr uint8_t kBranchTag = 0x01;
constexpr uint8_t kLeafTag = 0x02;
constexpr uint8_t kEndTag = 0xFF;
constexpr size_t kWordSize = sizeof(uint32_t);

// Far beyond any real configuration. Saving obeys them too, so what was saved can always be loaded.
constexpr int kMaxDepth = 256;
constexpr size_t kMaxFileSize = size_t{64} << 20;

constexpr const char* kTemporarySuffix = ".tmp";
constexpr const char* kPreviousSuffix = ".old";

uint32_t XorOfWords(ByteSpan bytes)
{
    uint32_t sum = 0;
    for (ByteReader reader(bytes); reader.Remaining() >= kWordSize;)
        sum ^= reader.U32();
    return sum;
}

bool WriteNode(ByteWriter& writer, const CQVTVXTree& node, int depth)
{
    if (node.name.size() > std::numeric_limits<uint16_t>::max() || (!node.value && depth > kMaxDepth))
        return false;
    writer.U8(node.value ? kLeafTag : kBranchTag).U16(static_cast<uint16_t>(node.name.size())).Text(node.name);
    if (node.value)
    {
        const ByteSpan payload = node.value->GetPayload();
        writer.U8(static_cast<uint8_t>(node.value->GetType())).U32(static_cast<uint32_t>(payload.size())).Bytes(payload);
        return true;
    }
    for (const auto& child : node.children)
    {
        if (!WriteNode(writer, *child, depth + 1))
            return false;
    }
    writer.U8(kEndTag);
    return true;
}

std::optional<CQVBuffer> Encode(const CQVTVXTree& root)
{
    CQVBuffer bytes;
    ByteWriter writer(bytes);
    writer.Text(kHeader);
    if (!WriteNode(writer, root, 0))
        return std::nullopt;
    writer.Zeros((kWordSize - bytes.GetSize() % kWordSize) % kWordSize);
    writer.U32(XorOfWords(bytes));
    return bytes.GetSize() <= kMaxFileSize ? std::optional(std::move(bytes)) : std::nullopt;
}

std::string_view ReadName(ByteReader& reader)
{
    return reader.FixedText(reader.U16());
}

// Reads up to and including the branch's end tag. The end of the data reads as the tag 0, which is none.
bool ReadChildren(ByteReader& reader, CQVTVXTree& branch, int depth)
{
    if (depth > kMaxDepth)
        return false;
    for (uint8_t tag = reader.U8(); tag != kEndTag; tag = reader.U8())
    {
        if (tag != kBranchTag && tag != kLeafTag)
            return false;
        CQVTVXTree& child = branch.AddChild(ReadName(reader));
        if (tag == kLeafTag)
        {
            const auto type = static_cast<CQVTVXItem::Type>(reader.U8());
            child.value.emplace(type, reader.Bytes(reader.U32()));
        }
        else if (!ReadChildren(reader, child, depth + 1))
            return false;
    }
    return true;
}

// Answers what is wrong with the bytes, or null.
const char* Decode(ByteSpan bytes, bool check, CQVTVXTree& root)
{
    if (check && XorOfWords(bytes) != 0)
        return "wrong check word";
    ByteReader reader(bytes);
    if (!reader.Text(kHeader.size()).starts_with(kHeader.substr(0, kHeaderBytesChecked)))
        return "unknown header";
    const bool rootIsBranch = reader.U8() == kBranchTag;
    root.name = ReadName(reader);
    return rootIsBranch && ReadChildren(reader, root, 0) ? nullptr : "damaged tree";
}

bool ReportFailure(const char* action, const std::string& path)
{
    const int error = platform::LastError();
    QV_ERROR("storage", "%s file '%s' failed : %d", action, path.c_str(), error);
    return false;
}

bool IsMissing(const std::string& path)
{
    return !platform::GetFileInfo(ToNative(path)) && platform::LastError() == ENOENT;
}

bool ReadTree(const std::string& path, bool check, CQVTVXTree& root)
{
    const std::optional<std::string> bytes = platform::ReadWholeFile(ToNative(path), kMaxFileSize);
    if (!bytes)
        return ReportFailure("read", path);
    const char* fault = Decode(AsBytes(*bytes), check, root);
    if (fault)
        QV_ERROR("system", "configuration file '%s' rejected : %s", path.c_str(), fault);
    return fault == nullptr;
}

// Never over an earlier copy, which may be the last trace of a good configuration.
bool CopyAside(const std::string& path)
{
    if (IsMissing(path))
        return true;
    std::string aside;
    for (int number = 1; aside.empty() || platform::Exists(ToNative(aside)); ++number)
        aside = path + ".rejected-" + std::to_string(number);
    if (!platform::Copy(ToNative(path), ToNative(aside), platform::IfExists::Fail))
        return ReportFailure("copy", path);
    QV_WARNING("system", "configuration file '%s' kept as '%s'", path.c_str(), aside.c_str());
    return true;
}

bool WriteSynced(const std::string& path, std::string_view bytes)
{
    platform::RemoveFile(ToNative(path));
    platform::File file;
    const platform::OpenOptions options{
        .access = platform::Access::Write, .creation = platform::Creation::CreateNew, .privacy = platform::Privacy::OwnerOnly};
    if (!file.Open(ToNative(path), options))
        return ReportFailure("create", path);
    return (file.WriteAll(bytes) && file.Sync()) || ReportFailure("write", path);
}

bool Replace(const std::string& source, const std::string& target)
{
    if (platform::Rename(ToNative(source), ToNative(target), platform::IfExists::Replace))
        return true;
    const int error = platform::LastError();
    QV_ERROR("storage", "move file '%s' to '%s' failed : %d", source.c_str(), target.c_str(), error);
    return false;
}

// Between the two renames only the previous copy exists, and that is what a load then reads.
bool Rotate(const std::string& temporary, const std::string& current)
{
    const std::string previous = current + kPreviousSuffix;
    const bool hasCurrent = !IsMissing(current);
    if (hasCurrent && !Replace(current, previous))
        return false;
    if (!Replace(temporary, current))
    {
        if (hasCurrent)
            Replace(previous, current);
        return false;
    }
    platform::SetPermissions(ToNative(previous), 0600); // it may have been imported with wider rights
    platform::SyncDirectory(platform::ParentDirectory(ToNative(current)));
    return true;
}

} // namespace

bool CQVTVX::Load(std::string_view directory, std::string_view fileName, bool check)
{
    m_path = JoinPath(directory, fileName);
    const std::string source = IsMissing(m_path) ? m_path + kPreviousSuffix : m_path;

    auto root = std::make_shared<CQVTVXTree>();
    root->name = m_root->name;
    m_rejected = !IsMissing(source) && !ReadTree(source, check, *root);
    if (!m_rejected)
        m_root = std::move(root);
    Root();
    return !m_rejected;
}

bool CQVTVX::Save()
{
    const std::optional<CQVBuffer> bytes = Encode(*m_root);
    if (!bytes || m_path.empty())
    {
        QV_ERROR("system", "configuration file '%s' not saved : %s", m_path.c_str(), bytes ? "no path" : "tree too large");
        return false;
    }
    if (m_rejected && !(CopyAside(m_path) && CopyAside(m_path + kPreviousSuffix)))
        return false;
    m_rejected = false;

    const std::string temporary = m_path + kTemporarySuffix;
    if (WriteSynced(temporary, bytes->GetText()) && Rotate(temporary, m_path))
        return true;
    platform::RemoveFile(ToNative(temporary));
    return false;
}
