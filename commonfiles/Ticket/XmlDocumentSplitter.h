// Cuts the bytes of one connection into XML documents, however they were split on the way: a document ends where its root
// element closes, counting the elements nested in it and passing over comments, CDATA sections, processing instructions and
// quoted attribute values. Memory is bounded: of a document that grows too long only its size is kept, until it ends.
// No lock: one thread uses it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class XmlDocumentSplitter
{
public:
    static constexpr size_t kMaxDocumentSize = 1024 * 1024;

    enum class Kind
    {
        Document,
        Garbage,   // a run of bytes outside any document
        TooLong,   // a whole document, or what came of it before the declaration of the next, past kMaxDocumentSize
        CutShort,  // a document that the declaration of the next one cut short
        Unfinished // what was under way when the bytes ended
    };

    struct TPiece
    {
        Kind kind = Kind::Document;
        std::string text; // of a Document and of a piece cut short; empty for the others
        size_t size = 0;  // in bytes, as it came; 0 for Garbage
    };

    // The pieces that `bytes` complete, in order.
    std::vector<TPiece> Feed(std::string_view bytes);

    // Whether a document has begun and not ended.
    bool IsInDocument() const { return m_size > 0; }

    // At the end of the connection: what was under way, if anything.
    std::optional<TPiece> Finish();

private:
    enum class Markup
    {
        None,
        Opening, // just after '<'
        StartTag,
        EndTag,
        Bang, // after "<!", until it tells a comment, a CDATA section or a declaration apart
        Comment,
        CData,
        Declaration, // <!DOCTYPE ...>, with its internal subset
        Instruction  // <?...?>, the XML declaration among them
    };

    void TakeOutside(char byte, std::vector<TPiece>& pieces);
    void Keep(char byte);
    void Advance(char byte, std::vector<TPiece>& pieces);
    void BeginMarkup(); // at a '<', which Keep has kept
    void AdvanceInTag(char byte, std::vector<TPiece>& pieces);
    void AdvanceAfterBang(char byte);
    void EndTag(std::vector<TPiece>& pieces);
    void EndInstruction(std::vector<TPiece>& pieces);
    void Complete(std::vector<TPiece>& pieces);
    void Reset();

    std::string m_document;   // as it came; once too long, only the markup under way
    size_t m_size = 0;        // of the document under way
    bool m_tooLong = false;   // m_document no longer holds it
    size_t m_markupStart = 0; // in m_document
    Markup m_markup = Markup::None;
    std::string m_name; // of the tag under way, or what follows "<!" or "<?"
    bool m_nameDone = false;
    char m_quote = 0;      // of the attribute value under way
    char m_previous = 0;   // the byte before, inside markup
    std::string m_tail;    // the last bytes of a comment, a CDATA section or an instruction
    size_t m_brackets = 0; // open in a declaration
    size_t m_depth = 0;    // of the elements open
    bool m_inGarbage = false;
};
