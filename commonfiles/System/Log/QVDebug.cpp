/*
 * Carries a line from the logging thread to its outputs. logging::Write asks Wants, formats the
 * text and queues an entry; the writer thread takes entries one by one in WriterStep and hands
 * them to the HTML file and the view buffer, each with its own settings. A change of settings is
 * made under the outputs lock and then passed on by PublishDemand, which is how threads that log
 * learn of it without that lock. WriteFatal goes round the queue and writes directly.
 */
#include "System/Log/QVDebug.h"

#include "System/Containers/QVFifo.h"
#include "System/Log/HtmlLogFile.h"
#include "System/QVTime.h"
#include "System/Text/Format.h"
#include "System/Thread/OrderedMutex.h"
#include "System/Thread/QVThread.h"
#include "platform/Threads.h"

#include <algorithm>
#include <unistd.h>

namespace
{

constexpr size_t kQueueBound = 500;
constexpr int64_t kMsPerMinute = 60'000; // zones change their offset on the minute

using TDebug = CQVDebug::TDebug;
using TSettings = CQVDebug::TSettings;

// What a signal handler may know of the logger, which it must not construct.
std::atomic<logging::HtmlLogFile*> g_lastWordsFile{nullptr};

logging::Columns ColumnsOf(const TSettings& settings)
{
    return {settings.displayFile, settings.displayDate, settings.displayThread};
}

// The offset is looked up for the entry's own time, so a line queued before a clock change still
// shows the hour at which it was logged. The row points into the entry and must not outlive it.
logging::Row RowOf(const TDebug& entry)
{
    const int64_t utcMs = FileTimeToUnixMs(entry.time);
    const int64_t localMs = utcMs + int64_t{platform::ToLocal(utcMs).utcOffsetSeconds} * 1000;
    return {entry.file, static_cast<uint32_t>(entry.line), localMs, entry.threadId, entry.level, entry.category, entry.text};
}

// The category is searched for inside the mask, so a mask "socket,http" lets "socket" through,
// whatever the separator. The level is inclusive: 1 lets errors and warnings pass.
bool PassesLevelAndMask(const TSettings& settings, LogLevel level, std::string_view category)
{
    const std::string& mask = settings.mask;
    return static_cast<uint32_t>(level) <= settings.level && (mask.empty() || mask == "all" || mask.find(category) != mask.npos);
}

// Terms are separated by '|' and must all hold; a leading '~' asks for absence. "mail|~debug"
// keeps rows that contain "mail" and do not contain "debug". An empty filter keeps everything.
bool PassesFilter(std::string_view filter, std::string_view row)
{
    while (!filter.empty())
    {
        std::string_view term = filter.substr(0, filter.find('|'));
        filter.remove_prefix(std::min(term.size() + 1, filter.size()));
        const bool excludes = term.starts_with('~');
        term.remove_prefix(std::min(term.find_first_not_of('~'), term.size()));
        if ((row.find(term) != row.npos) == excludes)
            return false;
    }
    return true;
}

// Level and mask come first because they need no text. The filter sees the finished row, so it can
// match a date or a thread only when that column is displayed.
std::optional<std::string> FormatIfShown(const logging::Row& row, const TSettings& settings)
{
    if (!PassesLevelAndMask(settings, row.level, row.category))
        return std::nullopt;
    std::string text;
    AppendTextRow(text, row, ColumnsOf(settings));
    if (!PassesFilter(settings.filter, text))
        return std::nullopt;
    return text;
}

} // namespace

struct CQVDebug::State
{
    CQVFifo<TDebug> queue{kQueueBound};
    CQVAtomic<std::vector<std::string>> categories{{"all"}};
    CQVThread writer{"CQVDebug"};
    std::atomic<bool> writerIsUp{false};
    std::atomic<bool> started{false};
    Published<std::vector<TSettings>> demand; // of the outputs that are on

    struct Outputs
    {
        logging::HtmlLogFile file;
        std::optional<TSettings> fileSettings; // empty while that output is off
        std::optional<TSettings> viewSettings;
        // Not owned. It must stay valid until SetViewOutput replaces it or turns the view off.
        TViewBuffer* view = nullptr;
    };
    Guarded<Outputs, LockLevel::DebugOutputs> outputs;

    void PublishDemand(Outputs& held);
};

CQVDebug::CQVDebug() : m_state(std::make_unique<State>())
{
    m_state->writer.SetOnStart([this] {
        m_state->writerIsUp = true;
        m_state->writerIsUp.notify_all();
        return true;
    });
    m_state->writer.SetOnStep([this] { return WriterStep(); });
    m_state->writer.WakeOn(m_state->queue.GetWakeSource());
    m_state->writer.SetIdleTimeout(platform::kWaitForever);
}

CQVDebug& CQVDebug::Instance()
{
    // The union's empty destructor means the logger is never destroyed, so threads and static
    // destructors that still log while the process exits find it intact.
    static union Immortal {
        Immortal() : logger() {}
        ~Immortal() {}
        CQVDebug logger;
    } instance;
    return instance.logger;
}

void CQVDebug::Start()
{
    if (IsStarted())
        return;

    // Lines are accepted only once the writer has announced itself, so that a log never begins with that by chance.
    m_state->writerIsUp = false;
    if (!m_state->writer.Start())
        return;
    // Waits for the start callback set in the constructor. If the thread could not start, the
    // return above leaves the logger stopped.
    m_state->writerIsUp.wait(false);

    const auto outputs = m_state->outputs.Lock();
    // Must precede PublishDemand, which announces no demand at all while this is false.
    m_state->started = true;
    outputs->file.RestartNumbering();
    m_state->PublishDemand(*outputs);
}

void CQVDebug::Stop()
{
    // Called without the outputs lock, which a step in progress needs to finish.
    m_state->writer.Stop();
    {
        const auto outputs = m_state->outputs.Lock();
        if (!m_state->started.exchange(false))
            return;
        m_state->PublishDemand(*outputs);
    }
    // With the thread stopped, the caller writes what is still queued. The lock had to be released
    // first, since WriterStep takes it, and the file is closed only afterwards so that these rows
    // get into it.
    Flush();
    m_state->outputs.Lock()->file.Close();
}

bool CQVDebug::IsStarted() const
{
    return m_state->started;
}

// Bounded, so that it ends however fast other threads log.
void CQVDebug::Flush()
{
    for (size_t count = 0; count < kQueueBound && WriterStep(); ++count)
    {
    }
}

void CQVDebug::SetFileLocation(std::string_view directory, std::string_view applicationName, std::string_view version)
{
    m_state->outputs.Lock()->file.SetLocation(directory, applicationName, version);
}

void CQVDebug::SetFileOutput(bool enable, const TSettings* settings)
{
    const auto outputs = m_state->outputs.Lock();
    // Null settings count as off. Rows wait for the lock meanwhile, so none is written between the
    // new settings and the new columns.
    outputs->fileSettings = enable && settings ? std::optional(*settings) : std::nullopt;
    m_state->PublishDemand(*outputs);
    if (outputs->fileSettings)
        outputs->file.SetColumns(ColumnsOf(*settings));
    else
        outputs->file.Close();
}

// Once this returns, the writer no longer uses the previous buffer, because WriterStep appends to
// it under the same lock.
void CQVDebug::SetViewOutput(bool enable, TViewBuffer* view, const TSettings* settings)
{
    const auto outputs = m_state->outputs.Lock();
    outputs->viewSettings = enable && view && settings ? std::optional(*settings) : std::nullopt;
    outputs->view = view;
    m_state->PublishDemand(*outputs);
}

// The caller holds the outputs lock. With the file at level 1 and the view at 3, the common
// threshold becomes 4: levels 0 to 3 pass the macros, and Wants then checks each output's own
// level and mask.
void CQVDebug::State::PublishDemand(Outputs& held)
{
    std::vector<TSettings> wanted;
    uint64_t firstUnwantedLevel = 0;
    for (const std::optional<TSettings>* settings : {&held.fileSettings, &held.viewSettings})
    {
        if (!started || !*settings)
            continue;
        wanted.push_back(**settings);
        // Widened to 64 bits before adding 1, so that a level of 0xFFFFFFFF means everything
        // instead of wrapping to nothing.
        firstUnwantedLevel = std::max(firstUnwantedLevel, uint64_t{wanted.back().level} + 1);
    }
    demand.Set(std::move(wanted));
    logging::g_firstUnwantedLevel = firstUnwantedLevel;
    GetUtcOffsetSecondsOfMinute(GetCurrentFileTime());
    // Set last, after the offset has been read, so a crash finds both. Null while the file output
    // is off or the logger stopped: WriteFatal then writes to standard error alone.
    g_lastWordsFile = started && held.fileSettings ? &held.file : nullptr;
}

bool CQVDebug::Wants(LogLevel level, std::string_view category) const
{
    return std::ranges::any_of(m_state->demand.Get(),
                               [&](const TSettings& settings) { return PassesLevelAndMask(settings, level, category); });
}

// The list only offers names: Wants does not consult it, and a name added twice appears twice.
void CQVDebug::AddCategory(std::string_view name)
{
    m_state->categories.Lock()->emplace_back(name);
}

std::string CQVDebug::GetCategory(int index) const
{
    const auto categories = m_state->categories.Lock();
    return index >= 0 && index < std::ssize(*categories) ? (*categories)[index] : std::string();
}

std::vector<std::string> CQVDebug::GetCategories() const
{
    return m_state->categories.Get();
}

void CQVDebug::Log(TDebug entry)
{
    if (IsStarted())
        m_state->queue.Push(std::move(entry));
}

// The entry is taken under the lock, so that rows keep their order when Flush helps the writer.
bool CQVDebug::WriterStep()
{
    const auto outputs = m_state->outputs.Lock();
    const std::optional<TDebug> entry = m_state->queue.Pop();
    if (!entry)
    {
        // The last words of a crash need the offset of the moment, so the writer reads it again when the next minute begins.
        GetUtcOffsetSecondsOfMinute(GetCurrentFileTime());
        // Flush runs this step on other threads too, and only the writer may plan its own waking.
        if (m_state->writer.IsCurrent())
        {
            // The second remainder keeps the result positive for a clock before 1970. At 42,500 ms
            // into the minute the writer wakes within 17,500 ms.
            const int64_t intoMinute = (platform::WallTimeMs() % kMsPerMinute + kMsPerMinute) % kMsPerMinute;
            m_state->writer.WakeWithinClock(static_cast<uint32_t>(kMsPerMinute - intoMinute));
        }
        return false;
    }

    const logging::Row row = RowOf(*entry);
    if (outputs->fileSettings && FormatIfShown(row, *outputs->fileSettings))
        outputs->file.Write(row);
    // The view's lock is taken inside the outputs lock. Code that holds the view's lock must
    // therefore not call a method that takes the outputs lock, or the two can block each other.
    if (const auto text = outputs->viewSettings ? FormatIfShown(row, *outputs->viewSettings) : std::nullopt)
        outputs->view->Lock()->append(*text);
    // True even when no output showed the entry, so that Flush goes on to the next one.
    return true;
}

std::string CQVDebug::GetLevelName(LogLevel level)
{
    return std::string(logging::LevelName(level));
}

std::optional<std::string> CQVDebug::FormatTextRow(const TDebug& entry, const TSettings& settings)
{
    return FormatIfShown(RowOf(entry), settings);
}

std::optional<std::string> CQVDebug::FormatHtmlRow(const TDebug& entry, const TSettings& settings)
{
    const logging::Row row = RowOf(entry);
    // The text form is built just for the test, so a filter never matches HTML tags.
    if (!FormatIfShown(row, settings))
        return std::nullopt;
    std::string html;
    AppendHtmlRow(html, row, ColumnsOf(settings));
    return html;
}

void logging::Write(const char* file, int line, LogLevel level, std::string_view category, const char* format, ...)
{
    // Callers log a failure and then return its errno.
    const int callersError = errno;
    // The macro has compared only the level; the masks are checked here, before the cost of
    // formatting.
    if (CQVDebug& logger = CQVDebug::Instance(); logger.Wants(level, category))
    {
        va_list arguments;
        va_start(arguments, format);
        std::string text = FormatV(format, arguments);
        va_end(arguments);
        // Time and thread are noted here, on the calling thread, since the writer may handle the
        // entry much later.
        logger.Log({std::string(GetSourceName(file)), line, CQVThread::GetCurrentId(), GetCurrentFileTime(), level,
                    std::string(category), std::move(text)});
    }
    errno = callersError;
}

void logging::WriteFatal(std::string_view text)
{
    constexpr size_t kLongestText = 1023;
    // Uses the offset read last instead of looking one up as RowOf does, because this may run in a
    // signal handler.
    const int64_t localMs = platform::WallTimeMs() + int64_t{GetLatestUtcOffsetSeconds()} * 1000;
    const Row row{GetSourceName(__FILE__), __LINE__, localMs, platform::CurrentThreadId(), LogLevel::Error, "system", text};
    if (HtmlLogFile* file = g_lastWordsFile)
        file->WriteLastWords(row);

    // A longer line is cut at 1023 bytes, its line end included. The default columns show date and
    // thread, whatever the outputs' settings.
    FixedText<kLongestText> line;
    AppendTextRow(line, row, {});
    WriteToDescriptor(STDERR_FILENO, line);
}
