/*
 * Codes bitmaps to JPEG files and back through libjpeg, and seals a text into a file's comment.
 * Reader and Writer each hold one libjpeg state, and their steps run inside ErrorTrap::Run, which
 * turns a libjpeg error into a false return. Each step needs the one before it to have succeeded.
 * Decoding checks the sizes in the header before it allocates the target, while encoding starts
 * with an estimated buffer that grows on demand and is trimmed at the end. Marking finishes the
 * file first and fills in the seal afterwards.
 */
#include "Video/QVJpeg.h"

#include "System/Encoding.h"
#include "System/Log.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h, whose version number decides which codes exist.
#include <jerror.h>

namespace
{

// Every marked file ever exported holds this text. It is no secret, and must never change.
constexpr std::string_view kImageMark = "TOVU-IMAGE-MARK-7f3c9a51e8d24b60";
// The length of an MD5 digest in hexadecimal, which is what ComputeSeal returns.
constexpr size_t kSealSize = 32;
constexpr std::string_view kOpenTag = "<comment>";
constexpr std::string_view kCloseTag = "</comment>";

// libjpeg leaves a failed call by a long jump, so what runs inside Run may hold nothing that has a destructor.
class ErrorTrap : public jpeg_error_mgr
{
public:
    ErrorTrap()
    {
        // This fills in the whole handler table, so the two replacements must come after it.
        jpeg_std_error(this);
        error_exit = Jump;
        emit_message = OnMessage;
    }

    template <class Calls>
    [[nodiscard]] bool Run(Calls calls)
    {
        // setjmp returns 0 at first, and 1 when Jump comes back here. The jump is only valid while
        // this call of Run is active, so libjpeg calls that can fail belong inside `calls`.
        if (setjmp(m_return))
            return false;
        calls();
        return true;
    }

private:
    // The downcast holds because Reader and Writer both point err at an ErrorTrap.
    [[noreturn]] static void Jump(j_common_ptr state) { std::longjmp(static_cast<ErrorTrap*>(state->err)->m_return, 1); }

    // libjpeg only warns when it has to invent pixels. Its other warnings, such as stray bytes, are everyday fare from cameras.
    static void OnMessage(j_common_ptr state, int)
    {
        const int code = state->err->msg_code;
        if (code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE || code == JWRN_MUST_RESYNC)
            Jump(state);
    }

    std::jmp_buf m_return;
};

// Call ReadHeader, Start and ReadPixels in that order, and stop at the first false. The reader
// only views the file, so the bytes must outlive it.
class Reader
{
public:
    explicit Reader(ByteSpan file) : m_file(file) { m_state.err = &m_trap; }
    // The state starts out zeroed, so if creation failed there is nothing here to free.
    ~Reader() { jpeg_destroy_decompress(&m_state); }

    int GetErrorCode() const { return m_trap.msg_code; }
    TImageSize GetSize() const { return {static_cast<int>(m_state.output_width), static_cast<int>(m_state.output_height)}; }

    bool ReadHeader(int scale)
    {
        return m_trap.Run([&] {
            jpeg_create_decompress(&m_state);
            jpeg_mem_src(&m_state, m_file.data(), m_file.size());
            jpeg_read_header(&m_state, TRUE);
            // Raised as a libjpeg error so that it leaves through the trap like any other, with
            // its code kept for the log.
            if (!IsSaneImageSize(m_state.image_width, m_state.image_height))
                ERREXIT(&m_state, JERR_IMAGE_TOO_BIG);
            // These settings must follow jpeg_read_header, which sets its own defaults. A scale of
            // 3 makes the denominator 8, so 1920x1080 comes out as 240x135.
            m_state.out_color_space = JCS_EXT_BGR;
            m_state.scale_denom = 1u << scale;
            // Gives the output size without starting to decompress, so GetSize is valid from here
            // on.
            jpeg_calc_output_dimensions(&m_state);
        });
    }

    // For 8192x8192 pixels there are 1048576 blocks of 64, so a file shorter than 131072 bytes is
    // refused before libjpeg allocates its working memory.
    bool Start()
    {
        return m_trap.Run([&] {
            // Each block costs at least one bit, so a few forged bytes cannot make us allocate a large picture.
            if (size_t{m_state.image_width} * m_state.image_height / DCTSIZE2 > 8 * m_file.size())
                ERREXIT(&m_state, JERR_INPUT_EOF);
            jpeg_start_decompress(&m_state);
        });
    }

    bool ReadPixels(CQVBitmap& target)
    {
        return m_trap.Run([&] {
            while (m_state.output_scanline < m_state.output_height)
            {
                // Rows are decoded straight into the bitmap, which must already have the size that
                // GetSize gives. libjpeg itself advances output_scanline.
                JSAMPROW row = target.GetRow(static_cast<int>(m_state.output_scanline));
                jpeg_read_scanlines(&m_state, &row, 1);
            }
        });
    }

private:
    ByteSpan m_file;
    ErrorTrap m_trap;
    jpeg_decompress_struct m_state{};
};

size_t EstimateFileSize(const CQVBitmap& source, int quality)
{
    struct Share
    {
        int upToQuality;
        size_t percentOfRaw;
    };
    constexpr std::array kShares{Share{30, 5}, Share{80, 10}, Share{90, 15}, Share{95, 20}, Share{100, 35}};
    constexpr size_t kHeaderRoom = 20480;
    // Finds the first entry whose limit is not below the quality: 80 takes 10 percent, 81 takes
    // 15. A quality above 100 would find no entry, so callers must clamp it first.
    const Share& share = *std::ranges::lower_bound(kShares, quality, {}, &Share::upToQuality);
    // 640x480 at quality 80 is 921600 raw bytes, of which 10 percent plus the header room makes
    // 112640. A low estimate only costs a call to Grow.
    return size_t{3} * source.GetWidth() * source.GetHeight() * share.percentOfRaw / 100 + kHeaderRoom;
}

// Writes into a buffer that its owner has sized, and doubles it when that was too little.
class Writer : private jpeg_destination_mgr
{
public:
    explicit Writer(CQVBuffer& file) : m_file(file)
    {
        m_state.err = &m_trap;
        next_output_byte = file.GetData();
        free_in_buffer = file.GetSize();
        // The output pointers are set above and the file is trimmed in WritePixels, so libjpeg's
        // own start and end hooks have nothing to do.
        init_destination = term_destination = [](j_compress_ptr) {};
        empty_output_buffer = Grow;
    }
    ~Writer() { jpeg_destroy_compress(&m_state); }

    int GetErrorCode() const { return m_trap.msg_code; }

    bool WriteHeader(const CQVBitmap& source, int quality, ByteSpan comment)
    {
        return m_trap.Run([&] {
            jpeg_create_compress(&m_state);
            if (!source.HasPixels())
                ERREXIT(&m_state, JERR_EMPTY_IMAGE);
            m_state.dest = this;
            m_state.image_width = source.GetWidth();
            m_state.image_height = source.GetHeight();
            m_state.input_components = source.GetBytesPerPixel();
            m_state.in_color_space = source.GetBytesPerPixel() == 3 ? JCS_EXT_BGR : JCS_EXT_BGRX;
            // The defaults depend on the input colour space, so that is set before. They also set
            // a quality, so ours must come after.
            jpeg_set_defaults(&m_state);
            jpeg_set_quality(&m_state, quality, TRUE);
            jpeg_start_compress(&m_state, TRUE);
            // libjpeg accepts an extra marker only between the start of compression and the first
            // row.
            if (!comment.empty())
                jpeg_write_marker(&m_state, JPEG_COM, comment.data(), static_cast<unsigned>(comment.size()));
        });
    }

    bool WritePixels(const CQVBitmap& source)
    {
        return m_trap.Run([&] {
            for (int y = 0; y < source.GetHeight(); ++y)
            {
                // libjpeg's interface takes rows that are not const, but compression only reads
                // them.
                auto row = const_cast<JSAMPROW>(source.GetRow(y));
                jpeg_write_scanlines(&m_state, &row, 1);
            }
            jpeg_finish_compress(&m_state);
            // Only after finishing is free_in_buffer final, since that call still writes output.
            // What is left unused is cut off the end.
            m_file.Resize(m_file.GetSize() - free_in_buffer);
        });
    }

private:
    // Called when the room is used up. Extending may move the buffer, so both output fields are
    // set anew to the added part. TRUE tells libjpeg to carry on instead of suspending.
    static boolean Grow(j_compress_ptr state)
    {
        auto& writer = *static_cast<Writer*>(state->dest);
        const MutableByteSpan room = writer.m_file.Extend(writer.m_file.GetSize());
        writer.next_output_byte = room.data();
        writer.free_in_buffer = room.size();
        return TRUE;
    }

    CQVBuffer& m_file;
    ErrorTrap m_trap;
    jpeg_compress_struct m_state{};
};

// Hashes the bytes, appends the mark to that digest's hexadecimal text and hashes again.
std::string ComputeSeal(std::string_view sealedBytes)
{
    return MD5Hex(MD5Hex(sealedBytes).append(kImageMark));
}

} // namespace

bool CQVJpeg::Load(ByteSpan file)
{
    if (file.empty())
        return false;
    Reader reader(file);
    // Only the header is examined, so a file with damaged picture data still loads and fails later
    // in Decode.
    if (!reader.ReadHeader(0))
    {
        QV_WARNING("codec", "failed jpeg decoding %d : parameters", reader.GetErrorCode());
        Clear();
        return false;
    }
    m_width = reader.GetSize().width;
    m_height = reader.GetSize().height;
    m_data.SetData(file);
    return true;
}

bool CQVJpeg::Decode(CQVBitmap& target, int scale) const
{
    target.Clear();
    if (!IsValid())
        return false;

    Reader reader(m_data);
    // The order matters: Start rejects sizes that the file can't back up before Create allocates
    // the bitmap.
    const bool started = reader.ReadHeader(std::clamp(scale, 0, kMaxScale)) && reader.Start() &&
                         target.Create(reader.GetSize().width, reader.GetSize().height);
    if (started && reader.ReadPixels(target))
        return true;
    QV_WARNING("codec", "failed jpeg frame decoding %d : %s", reader.GetErrorCode(), started ? "data" : "parameters");
    target.Clear();
    return false;
}

bool CQVJpeg::Encode(const CQVBitmap& source, int quality)
{
    return EncodeWithComment(source, quality, {});
}

bool CQVJpeg::EncodeWithComment(const CQVBitmap& source, int quality, std::string_view comment)
{
    // Must precede the estimate, whose table ends at 100.
    quality = std::clamp(quality, 1, 100);
    m_data.Resize(EstimateFileSize(source, quality), false);
    Writer writer(m_data);
    const bool started = writer.WriteHeader(source, quality, AsBytes(comment));
    if (!started || !writer.WritePixels(source))
    {
        QV_WARNING("codec", "failed jpeg frame encoding %d : %s", writer.GetErrorCode(), started ? "data" : "header");
        // The buffer holds an unfinished file by now, which IsValid would otherwise take for an
        // image.
        Clear();
        return false;
    }
    m_width = source.GetWidth();
    m_height = source.GetHeight();
    return true;
}

bool CQVJpeg::EncodeMarked(const CQVBitmap& source, CQVJpeg& target, int quality, std::string_view text)
{
    // The zeros hold the place of the seal, which can't be computed until the bytes after it
    // exist. It has the same length, so writing it later shifts nothing in the file.
    const std::string comment = std::string(kImageMark).append(kSealSize, '0').append(kOpenTag).append(text).append(kCloseTag);
    if (!target.EncodeWithComment(source, quality, comment))
        return false;
    CQVBuffer& file = target.m_data;
    const size_t sealPosition = file.FindString(kImageMark) + kImageMark.size();
    file.WriteAt(AsBytes(ComputeSeal(file.GetText().substr(sealPosition + kSealSize))), sealPosition);
    return true;
}

bool CQVJpeg::CheckMark(const CQVImage& image, std::string& text)
{
    const std::string_view file = image.GetBuffer().GetText();
    const size_t mark = file.find(kImageMark);
    if (mark == std::string_view::npos || file.size() - mark < kImageMark.size() + kSealSize)
        return false;

    // Only what follows the seal is covered by it, so the text is sought there alone.
    const std::string_view seal = file.substr(mark + kImageMark.size(), kSealSize);
    const std::string_view sealed = file.substr(mark + kImageMark.size() + kSealSize);
    // Without an opening tag, open is npos, the next search fails as well, and the single test of
    // close covers both cases.
    const size_t open = sealed.find(kOpenTag);
    const size_t close = sealed.find(kCloseTag, open);
    if (close == std::string_view::npos || seal != ComputeSeal(sealed))
        return false;
    // `text` is assigned only once the seal matches, so a failed check leaves the caller's string
    // alone.
    text = sealed.substr(0, close).substr(open + kOpenTag.size());
    return true;
}

bool CQVJpeg::HasMark(std::string_view file)
{
    return file.find(kImageMark) != std::string_view::npos;
}

bool FixJpegScanEnd(CQVBuffer& jpeg)
{
    // Two marker bytes, two of length, one component count and three pairs of component bytes come
    // first. That puts the start of the spectral selection at 11 and its end at 12.
    constexpr size_t kSpectralEndOffset = 12; // in a scan header of three components
    const size_t scanHeader = jpeg.FindBytes2(0xFF, 0xDA);
    if (scanHeader == CQVBuffer::npos || scanHeader + kSpectralEndOffset >= jpeg.GetSize())
        return false;
    // 63 is the last of a block's 64 coefficients, so the scan covers them all. One byte is
    // replaced in place.
    jpeg[scanHeader + kSpectralEndOffset] = 63;
    return true;
}
