// A store's life, and what it shares among its parts.
#include "Store/QVBubbleFilterStore.h"

#include "Store/StoreBuilder.h"
#include "Store/StoreFileTable.h"
#include "Store/StoreInput.h"
#include "Store/StoreReaders.h"
#include "Store/StoreUpkeep.h"
#include "Store/StoreWriter.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "System/Text/DateText.h"
#include "System/Text/Format.h"
#include "System/Text/PathText.h"

namespace
{

// With the writer's wait before a batch is written, it bounds what a crash can lose: less than half a second.
constexpr uint32_t kGatherMs = 100;

} // namespace

// The members are built in the order in which the header declares them, not in the order of this
// list: the table takes the flow counters, and the input takes the writer, so both must exist
// before. Each part receives the store while it is still being built, so no part's constructor may
// call the virtual methods of a derived store.
CQVBubbleFilterStore::CQVBubbleFilterStore(Kind kind)
    : m_kind(kind), m_table(std::make_unique<StoreFileTable>(m_flow)), m_writer(std::make_unique<StoreWriter>(*this)),
      m_input(std::make_unique<StoreInput>(*this, *m_writer)), m_upkeep(std::make_unique<StoreUpkeep>(*this)),
      m_readers(std::make_unique<StoreReaders>(*this)), m_builder(std::make_unique<StoreBuilder>(*this))
{
    AddInput();
    GetThread().SetIdleTimeout(platform::kWaitForever); // each step names the time-outs of the file that it writes
}

// Defaulted here rather than in the header, because deleting the parts through their unique_ptr
// needs their complete types, which the header only declares.
CQVBubbleFilterStore::~CQVBubbleFilterStore() = default;

// A first place keeps the input's cursor, as does a change of the data folder or the stream GUID
// alone. Only a change from one index folder to another resets it.
void CQVBubbleFilterStore::SetPlace(const TPlace& place)
{
    const std::lock_guard lock(m_placeMutex);
    // A recording that moves must begin with a key frame again.
    if (!m_place.indexFolder.empty() && m_place.indexFolder != place.indexFolder)
        m_input->ResetCursor();
    m_place = place;
}

CQVBubbleFilterStore::TPlace CQVBubbleFilterStore::GetPlace() const
{
    // The answer is a copy made under the lock, so a caller can use its folders after the lock is
    // released.
    const std::lock_guard lock(m_placeMutex);
    return m_place;
}

std::string CQVBubbleFilterStore::GetVolume() const
{
    // One copy serves both tests, so that the two folders belong to the same place even if
    // SetPlace runs meanwhile.
    const TPlace place = GetPlace();
    return GetPathRoot(place.dataFolder.empty() ? place.indexFolder : place.dataFolder);
}

CQVGUID CQVBubbleFilterStore::GetStreamGUID() const
{
    const std::lock_guard lock(m_placeMutex);
    return m_place.streamGUID;
}

bool CQVBubbleFilterStore::StartStore(bool buildOnly)
{
    // Set before the start, so that the thread finds the mode at its first step.
    m_input->SetBuildOnly(buildOnly);
    return Start();
}

void CQVBubbleFilterStore::Prepare()
{
    CQVBubbleFilter::Prepare();
    // A running store keeps its files and its place in the input: what follows is only for a store
    // that is about to start.
    if (IsStarted())
        return;
    ForgetFiles();

    // The first read fixes the store's place in the input, so that nothing published after the start is skipped. What the input
    // dropped while the store was stopped is no loss, nor worth a warning.
    m_input->RecordNext(false);
}

bool CQVBubbleFilterStore::ThreadInit()
{
    // A builder that does not start is logged and no more: the thread still goes on to record.
    if (!m_builder->Start())
        QV_ERROR("storage", "start builder at '%s' failed", GetPlace().indexFolder.c_str());
    m_input->BeginReadingPublished();
    return true;
}

void CQVBubbleFilterStore::SetFeed(Feed feed)
{
    // EachBubble and Gathered clear this flag. GatheredRecords sets it because its records have
    // already waited in the gather time, and a second wait in the writer would double the delay.
    m_input->SetWritesEachBatch(feed == Feed::EachBatch || feed == Feed::ByProducer || feed == Feed::GatheredRecords);
    m_writer->SetProducerWrites(feed == Feed::ByProducer);
    if (feed == Feed::ByProducer)
    {
        // Without an input nothing is changed here, which is why the feed is chosen after
        // SetInput.
        if (const DistributorPtr input = GetInput(0))
            GetThread().StopWakingOn(input->GetWakeSource());
    }
    // At 100 ms, Gathered wakes the thread for input about ten times a second at most. The other
    // feeds leave the gather time as it is, so choosing one of them later does not undo it.
    if (feed == Feed::Gathered)
        GetThread().SetGatherTime(kGatherMs);
    else if (feed == Feed::GatheredRecords)
        GetThread().SetGatherTime(StoreWriter::kFlushAfterMs);
}

void CQVBubbleFilterStore::ThreadExit()
{
    m_builder->Stop();
    m_input->Finish();
}

std::string CQVBubbleFilterStore::DescribeStream() const
{
    const std::string guid = GetStreamGUID().ToString();
    return GetName().empty() ? "stream " + guid : "stream '" + GetName() + "' (" + guid + ")";
}

std::string CQVBubbleFilterStore::DescribeLossAtExit(uint64_t newestHeld) const
{
    // The times are in FILETIME units of 100 ns. With a newest record 25,000,000 units before
    // newestHeld, the text says 2.50 s. At equality nothing is lost and the text is empty; past
    // that test the unsigned subtraction below cannot wrap.
    const std::optional<uint64_t> written = m_table->GetNewestRecorded();
    if (written && *written >= newestHeld)
        return {};
    const std::string to = FormatDateTime(newestHeld, kDateSlashedMs, kInLocalTime);
    // With no record on the disk there is no start to count from, so the text gives only the end.
    if (!written)
        return Format("store of %s lost data : all that it held, up to %s, which the disk had not taken when the stop gave up "
                      "waiting for it",
                      DescribeStream().c_str(), to.c_str());
    return Format("store of %s lost data : %.2f s, from %s to %s, which the disk had not taken when the stop gave up waiting "
                  "for it",
                  DescribeStream().c_str(), static_cast<double>(newestHeld - *written) / kFileTimePerSecond,
                  FormatDateTime(*written, kDateSlashedMs, kInLocalTime).c_str(), to.c_str());
}

// The caller passes the place, so that a series of entries can be made from one copy of it. The
// derived store chooses the type of the entry.
std::shared_ptr<StoreFile> CQVBubbleFilterStore::NewFileEntry(uint32_t number, const TPlace& place) const
{
    return MakeFileEntry(number, place.indexFolder, place.dataFolder);
}

// The writer closes first, since the upkeep seals only closed files. A data store calls this from
// its own destructor, while its overrides can still be reached.
void CQVBubbleFilterStore::CloseAndSealCurrentFile()
{
    m_writer->Close();
    m_upkeep->SealClosedFiles();
}

void CQVBubbleFilterStore::ReadPublished()
{
    m_input->ReadPublished();
}

bool CQVBubbleFilterStore::ThreadStep()
{
    return m_input->Step();
}

CQVRingCursor CQVBubbleFilterStore::GetInputCursor() const
{
    return m_input->GetCursor();
}

// A later change of the index folder resets this cursor through SetPlace.
void CQVBubbleFilterStore::SetInputCursor(CQVRingCursor cursor)
{
    m_input->SetCursor(cursor);
}

// The owner asks for this, waits for IsHandedOver, stops the store, then gives its GetInputCursor
// to the next store's SetInputCursor.
void CQVBubbleFilterStore::HandOverAtKeyFrame()
{
    m_input->HandOverAtKeyFrame();
}

bool CQVBubbleFilterStore::IsHandedOver() const
{
    return m_input->IsHandedOver();
}

uint32_t CQVBubbleFilterStore::GetStreamIdleLeftMs() const
{
    return m_writer->GetStreamIdleLeftMs();
}

void CQVBubbleFilterStore::BeginAfterCutFile()
{
    m_writer->BeginAfterCutFile();
}

// Goes straight to the writer and moves no input cursor. An owner that runs no thread must call
// Maintain itself.
void CQVBubbleFilterStore::Write(const CQVBubble& bubble)
{
    m_writer->Write(bubble);
}

void CQVBubbleFilterStore::Maintain()
{
    m_writer->Maintain();
}

void CQVBubbleFilterStore::SetSparse(bool sparse)
{
    m_writer->SetSparse(sparse);
}

void CQVBubbleFilterStore::SetFilePeriod(uint32_t milliseconds)
{
    m_writer->SetFilePeriod(milliseconds);
}

void CQVBubbleFilterStore::SetFileSizeLimit(uint32_t bytes)
{
    m_writer->SetFileSizeLimit(bytes);
}

void CQVBubbleFilterStore::SetDiskFileLimit(uint64_t bytes)
{
    m_writer->SetDiskFileLimit(bytes);
}

std::optional<int> CQVBubbleFilterStore::TakeWriteError()
{
    return m_writer->TakeWriteError();
}

bool CQVBubbleFilterStore::TakeNewFailure()
{
    return m_writer->TakeNewFailure();
}

bool CQVBubbleFilterStore::TakeFileLost()
{
    return m_writer->TakeFileLost();
}

bool CQVBubbleFilterStore::IsFailing() const
{
    return m_writer->IsFailing();
}

// What the function captures must stay valid for as long as the store may call it.
void CQVBubbleFilterStore::SetOnNoRoom(std::function<void()> onNoRoom)
{
    m_writer->SetOnNoRoom(std::move(onNoRoom));
}

void CQVBubbleFilterStore::SetFreeSpaceFloor(uint64_t bytes)
{
    m_writer->SetFreeSpaceFloor(bytes);
}

uint64_t CQVBubbleFilterStore::GetOpenFileSize() const
{
    return m_writer->GetOpenFileSize();
}

std::optional<uint64_t> CQVBubbleFilterStore::GetOpenFileStart() const
{
    return m_writer->GetOpenFileStart();
}

void CQVBubbleFilterStore::EndOpenFile()
{
    m_writer->EndOpenFile();
}
