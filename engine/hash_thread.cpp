#include "engine/hash_thread.h"

#include "engine/read_change.h"

#include "engine/chunk_reader.h"
#include "engine/digest_lanes.h"
#include "engine/file_pool.h"
#include "engine/open_step.h"
#include "engine/read_change.h"
#include "engine/report_lines.h"
#include "platform/error_text.h"
#include "platform/file_reader.h"

#include <exception>
#include <utility>

namespace quorva {

namespace {

// How many entries the storage probe may look at for one that can be looked at.
constexpr qsizetype kProbeEntries = 64;

// The storage of the run's files, as StorageOfFiles tells it of the first of
// them that can be looked at (the entries stay in the feed for the run).
StorageTraits ProbeStorage(RunFeed& feed) {
    QStringList first;
    for (qsizetype index = 0; index < kProbeEntries; ++index) {
        const RunEntry* entry = feed.At(index);
        if (!entry) break;
        if (entry->walkError == 0) first.append(entry->path);
    }
    return StorageOfFiles(first);
}

// A block run's pool: big files ahead too where the host allows it; on a
// rotating disk only those the page cache holds (the others are the worker's,
// one at a time).
PoolSettings BlockSettings(int jobs, StorageTraits storage, bool bigAhead) {
    PoolSettings settings = BlockPoolSettings(jobs, storage);
    settings.bigAhead = bigAhead && settings.hashers > 0;
    settings.oneStream = settings.bigAhead && storage.rotating;
    return settings;
}

}  // namespace

// Per run: the entries, the chosen checksums, the lanes that hash big chunks,
// the reader of the current file's chunks, and the pool that begins small
// files ahead.
struct THashThread::RunState {
    RunState(EntrySource entries, DigestChoice choice, DescribeFile describeFile, int jobs, bool bigAhead,
             const StopToken& stop)
        : feed(std::move(entries)), choice(choice), lanes(choice), reader(ReadChunkSize),
          describe(std::move(describeFile)),
          pool(BlockSettings(jobs, ProbeStorage(feed), bigAhead), stop, choice, &describe) {}

    RunFeed feed;
    DigestChoice choice;
    DigestLanes lanes;
    ChunkReader reader;
    DescribeFile describe;
    OpenedFile current;  // the file being reported
    FilePool pool;       // last: its threads use the above until it is gone
};

THashThread::THashThread(HashHost& host, QObject* parent) : QThread(parent), host_(host) {}

THashThread::~THashThread() { ended_.load(std::memory_order_acquire); }

THashThread* THashThread::StartNew(HashHost& host, QObject* context, std::function<void()> onFinished) {
    auto* thread = new THashThread(host);
    if (context && onFinished) connect(thread, &QThread::finished, context, std::move(onFinished));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}

void THashThread::run() {
    // A stop request that arrives before the body begins skips it altogether.
    if (!Terminated()) {
        try {
            Execute();
        } catch (...) {
            // An error ends the run without a word in the run itself; its
            // clean-ups have run, and the owner may ask Error() why.
            error_ = std::current_exception();
        }
    }
    ended_.store(true, std::memory_order_release);
}

void THashThread::HandOff(void (HashHost::*handOff)(THashThread&)) {
    std::exception_ptr error;
    host_.RunOnOwnerThread([&] {
        try {
            (host_.*handOff)(*this);
        } catch (...) {
            error = std::current_exception();
        }
    });
    if (error) std::rethrow_exception(error);
}

void THashThread::Execute() {
    // The controls must come back even when the start itself failed.
    try {
        HandOff(&HashHost::SyncRunStart);
    } catch (...) {
        HandOff(&HashHost::SyncRunEnd);
        throw;
    }
    LineOptionStates states{};
    for (const OptionRow& row : kOptionTable) states[OptionIndex(row.option)] = host_.OptionChecked(row.option);
    const DigestChoice choice = DigestsChosen(states);
    QMutex& runLock = host_.RunLock();
    bool locked = false;
    try {
        runLock.lock();
        locked = true;
        RunState run(host_.Entries(), choice, [this](const QString& path, const ReadableFile& file, qint64 size,
                                                     std::span<const std::byte> head) {
            return FileLines(path, file, size, head);
        }, host_.Jobs(), !host_.ProgressByChunk(), stop_);
        // Small files are worked ahead while the worker reports the ones
        // before them (and, for the window, waits for its hand-offs).
        if (choice.Any()) run.pool.BeginAhead(run.feed);
        try {
            for (qsizetype i = 0; const RunEntry* entry = run.feed.At(i); ++i) {
                if (!ProcessFile(i, *entry, run)) break;
                run.feed.DropBefore(i + 1);
            }
        } catch (...) {
            // An error ends the run as a stop does: the work ahead sees the
            // token and is dropped without being finished.
            stop_.Stop();
            throw;
        }
    } catch (...) {
        if (locked) runLock.unlock();
        HandOff(&HashHost::SyncRunEnd);
        throw;
    }
    runLock.unlock();
    HandOff(&HashHost::SyncRunEnd);
}

void THashThread::ReportFailure(const QString& text, FileOutcome outcome) {
    text_ = text;
    outcome_ = outcome;
    HandOff(&HashHost::SyncAppendText);
    HandOff(&HashHost::SyncProgress);
}

bool THashThread::ProcessFile(qsizetype index, const RunEntry& entry, RunState& run) {
    fileIndex_ = int(index);
    fileSize_ = 0;
    bytesDone_ = 0;
    outcome_ = FileOutcome::None;
    filePath_ = entry.path;
    change_ = {};
    const QString& path = entry.path;

    // Every entry is taken from the pool in turn, so that its work ahead goes
    // on past a folder the walk could not read.
    OpenedFile begun = run.pool.TakeBegun(index);
    runFileCount_ = run.feed.KnownCount();

    // A folder the walk could not read: reported in its place, with its reason.
    if (entry.walkError != 0) {
        ReportFailure(OpenFailureText(path, ReasonText(entry.walkError)), FileOutcome::OpenFailed);
        return true;
    }

    // A file not worked ahead is begun now (its first chunk read before it is
    // described when it will be hashed, so its lines need no read of their own).
    if (begun.left)
        begun = OpenStep(path, run.choice.Any() ? run.reader.FirstReadBuffer() : std::span<std::byte>{},
                         {.describe = &run.describe, .read = run.choice.Any()});
    run.current = std::move(begun);
    const ReadableFile& file = run.current.file;
    if (!file.IsOpen()) {
        ReportFailure(OpenFailureText(path, ReasonText(file.error())), FileOutcome::OpenFailed);
        return true;
    }
    const qint64 size = run.current.size;
    if (size < 0) {
        ReportFailure(SizeFailureText(path, ReasonText(file.error())), FileOutcome::SizeFailed);
        return true;
    }
    fileSize_ = size;
    if (run.choice.Any() && !file.IsStream()) {
        runBytesKnown_ += size;
        ++runFilesSized_;
    }
    runBytesFinal_ = !file.IsStream() && run.feed.IsLast(index);
    runFileCount_ = run.feed.KnownCount();
    text_ = run.current.lines;

    if (!run.choice.Any()) {
        outcome_ = FileOutcome::Listed;
        HandOff(&HashHost::SyncAppendText);
        return true;
    }
    return DigestPass(run);
}

// The lines that head a file's block. Runs on the worker, or on a lane for a
// file opened ahead: it reads only the file and the option states, which stay
// fixed for the run.
QString THashThread::FileLines(const QString& path, const ReadableFile& file, qint64 size,
                               std::span<const std::byte> head) const {
    QString lines = GetFileNameText(path, host_.OptionChecked(LineOption::Path));
    if (host_.OptionChecked(LineOption::Size)) lines += GetFileSizeText(size);
    if (host_.OptionChecked(LineOption::Ver) && !file.IsBlockDevice()) lines += GetFileVersionText(file.fd(), head);
    if (host_.OptionChecked(LineOption::Time)) lines += GetFileTimeText(file.ModifiedSeconds());
    return lines;
}

bool THashThread::DigestPass(RunState& run) {
    DigestResults results;
    const bool stream = run.current.file.IsStream();
    const auto afterChunk = [this, stream](const Chunk& chunk) {
        if (chunk.size > 0) {
            bytesDone_ += chunk.size;
            runBytesDone_ += chunk.size;
            if (stream) runBytesKnown_ += chunk.size;
            HandOff(&HashHost::SyncProgress);
        }
    };
    switch (HashChunks(run.reader, run.current, run.lanes, stop_, afterChunk, results)) {
        case FileEnd::Stopped:
            return StopFile();
        case FileEnd::ReadFailed:
            return ReadFailed(run);
        case FileEnd::Hashed:
            break;
    }
    // Digests of no one version of the file are no result.
    change_ = run.current.change ? *run.current.change : ChangeWhileRead(run.current.file);
    if (change_.Any()) {
        ReportFailure(ReadFailureText(run.feed.At(fileIndex_)->path, change_.Text()), FileOutcome::ReadFailed);
        return true;
    }
    text_ += run.current.digestLines.isEmpty() ? DigestLines(run.choice, results) : run.current.digestLines;
    outcome_ = FileOutcome::Hashed;
    HandOff(&HashHost::SyncAppendText);
    return true;
}

bool THashThread::StopFile() {
    text_ += StopText();
    outcome_ = FileOutcome::Stopped;
    HandOff(&HashHost::SyncAppendText);
    return false;
}

bool THashThread::ReadFailed(RunState& run) {
    // No checksums of partial data: the file is reported instead, and counts
    // as done like a file that could not be opened.
    fileSize_ = 0;
    bytesDone_ = 0;
    const QString& path = run.feed.At(fileIndex_)->path;
    ReportFailure(ReadFailureText(path, ReasonText(run.current.file.error())), FileOutcome::ReadFailed);
    return true;
}

}  // namespace quorva
