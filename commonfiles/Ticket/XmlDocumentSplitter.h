// Cuts the bytes of one connection into XML documents, however they were split on the way: a document ends where its root closes.
// Memory is bounded. No lock: one thread uses it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class XmlDocumentSplitter
{
public:
    static constexpr size_t kMaxDocumentSize = 1024 * 1024;

    // The documents that `bytes` complete. An empty one stands for something that had to be dropped: a run of bytes outside any
    // document, a document that is too long, or one that was cut short by the declaration of the next.
    std::vector<std::string> Feed(std::string_view bytes);

private:
    enum class Tag
    {
        Declaration,
        EndsDocument,
        Other
    };

    void SkipOutsideByte(char byte, std::vector<std::string>& documents);
    Tag ReadTag(std::string_view tag);
    std::string TakeDocument();

    std::string m_document;
    std::string m_rootName;
    size_t m_tagStart = std::string::npos; // of the tag that is being read
    bool m_inGarbage = false;
};
