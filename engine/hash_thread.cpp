#include "engine/hash_thread.h"

#include "engine/chunk_source.h"
#include "engine/digest_lanes.h"
#include "engine/report_lines.h"
#include "platform/error_text.h"
#include "platform/file_reader.h"

#include <exception>
#include <utility>

using namespace quorva;

// Per run: the chosen checksums, the lanes that hash big chunks, and the
// source that reads chunks and files ahead.
struct THashThread::RunState {
    RunState(DigestChoice choice, ChunkSource::Describe describe, const StopToken& stop)
        : choice(choice), lanes(choice), chunks(ReadChunkSize, choice, std::move(describe), stop) {}
    // No lane may still read a buffer, or fill one, when the buffers go
    // (a feed is over when Feed returns, even by an exception).
    ~RunState() { chunks.DropAhead(); }

    DigestChoice choice;
    DigestLanes lanes;
    ChunkSource chunks;
};

THashThread::THashThread(THashHost& host, QObject* parent) : QThread(parent), host_(host) {}

THashThread* THashThread::StartNew(THashHost& host, QObject* context, std::function<void()> onFinished) {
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

void THashThread::HandOff(void (THashHost::*handOff)(THashThread&)) {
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
        HandOff(&THashHost::SyncRunStart);
    } catch (...) {
        HandOff(&THashHost::SyncRunEnd);
        throw;
    }
    TOptionStates states{};
    for (const TOptionRow& row : kOptionTable) states[OptionIndex(row.option)] = host_.OptionChecked(row.option);
    const DigestChoice choice = DigestsChosen(states);
    QMutex& runLock = host_.RunLock();
    bool locked = false;
    try {
        runLock.lock();
        locked = true;
        RunState run(choice, [this](const QString& path, const ReadableFile& file, qint64 size,
                                    std::span<const std::byte> head) {
            return FileLines(path, file, size, head);
        }, stop_);
        // A host that runs hand-offs on the worker leaves it no wait to fill:
        // small files are taken ahead in batches instead, by a lane and the
        // worker together.
        if (choice.Any() && !host_.HandOffsWait() && DigestLanes::ReadAheadPays())
            run.chunks.TakeFilesInBatches(host_.FileList(), [this](int index) { return host_.WalkError(index) != 0; });
        const int count = int(host_.FileList().size());
        try {
            for (int i = 0; i < count; ++i)
                if (!ProcessFile(i, run)) break;
        } catch (...) {
            // An error ends the run as a stop does: the work ahead sees the
            // token and is dropped without being finished.
            stop_.Stop();
            throw;
        }
    } catch (...) {
        if (locked) runLock.unlock();
        HandOff(&THashHost::SyncRunEnd);
        throw;
    }
    runLock.unlock();
    HandOff(&THashHost::SyncRunEnd);
}

void THashThread::ReportFailure(const QString& text, TFileOutcome outcome, RunState& run) {
    text_ = text;
    outcome_ = outcome;
    ReadNextFileAhead(run);
    HandOff(&THashHost::SyncAppendText);
    HandOff(&THashHost::SyncProgress);
}

// Called once the current file needs no more reading: the next file is begun
// on a helper while this one's hand-offs run.
void THashThread::ReadNextFileAhead(RunState& run) {
    const QStringList& files = host_.FileList();
    if (run.choice.Any() && fileIndex_ + 1 < files.size() && DigestLanes::ReadAheadPays() && host_.HandOffsWait() &&
        host_.WalkError(fileIndex_ + 1) == 0)
        run.chunks.StartNextFile(fileIndex_ + 1, files.at(fileIndex_ + 1),
                                 run.lanes.HashAhead(run.chunks.AheadWasReady()));
}

bool THashThread::ProcessFile(int index, RunState& run) {
    fileIndex_ = index;
    fileSize_ = 0;
    bytesDone_ = 0;
    outcome_ = TFileOutcome::None;
    const QString& path = host_.FileList().at(index);

    // A folder the walk could not read: reported in its place, with its reason.
    if (const int walkError = host_.WalkError(index)) {
        ReportFailure(OpenFailureText(path, ReasonText(walkError)), TFileOutcome::OpenFailed, run);
        return true;
    }

    ReadableFile& file = run.chunks.OpenFile(index, path);
    if (!file.IsOpen()) {
        ReportFailure(OpenFailureText(path, ReasonText(file.error())), TFileOutcome::OpenFailed, run);
        return true;
    }
    const qint64 size = run.chunks.FileSize();
    if (size < 0) {
        ReportFailure(SizeFailureText(path, ReasonText(file.error())), TFileOutcome::SizeFailed, run);
        return true;
    }
    fileSize_ = size;
    text_ = run.chunks.Lines();

    if (!run.choice.Any()) {
        outcome_ = TFileOutcome::Listed;
        HandOff(&THashHost::SyncAppendText);
        return true;
    }
    return DigestPass(run);
}

// The lines that head a file's block. Runs on the worker, or on a lane for a
// file opened ahead: it reads only the file and the option states, which stay
// fixed for the run.
QString THashThread::FileLines(const QString& path, const ReadableFile& file, qint64 size,
                               std::span<const std::byte> head) const {
    QString lines = GetFileNameText(path, host_.OptionChecked(TOption::Path));
    if (host_.OptionChecked(TOption::Size)) lines += GetFileSizeText(size);
    if (host_.OptionChecked(TOption::Ver) && !file.IsBlockDevice()) lines += GetFileVersionText(file.fd(), head);
    if (host_.OptionChecked(TOption::Time)) lines += GetFileTimeText(file.ModifiedSeconds());
    return lines;
}

bool THashThread::DigestPass(RunState& run) {
    DigestResults results;
    const auto afterChunk = [this, &run](const Chunk& chunk) {
        if (chunk.last) ReadNextFileAhead(run);
        if (chunk.size > 0) {
            bytesDone_ += chunk.size;
            HandOff(&THashHost::SyncProgress);
        }
    };
    switch (HashChunks(run.chunks.Reader(), run.chunks.Current(), run.lanes, stop_, afterChunk, results)) {
        case FileEnd::Stopped:
            return StopFile();
        case FileEnd::ReadFailed:
            return ReadFailed(run);
        case FileEnd::Hashed:
            break;
    }
    for (const DigestRow& row : kDigestTable)
        if (run.choice.Has(row.kind)) text_ += DigestLine(row.kind, results.LineText(row.kind));
    outcome_ = TFileOutcome::Hashed;
    HandOff(&THashHost::SyncAppendText);
    return true;
}

bool THashThread::StopFile() {
    text_ += StopText();
    outcome_ = TFileOutcome::Stopped;
    HandOff(&THashHost::SyncAppendText);
    return false;
}

bool THashThread::ReadFailed(RunState& run) {
    // No checksums of partial data: the file is reported instead, and counts
    // as done like a file that could not be opened.
    fileSize_ = 0;
    bytesDone_ = 0;
    const QString& path = host_.FileList().at(fileIndex_);
    ReportFailure(ReadFailureText(path, ReasonText(run.chunks.File().error())), TFileOutcome::ReadFailed, run);
    return true;
}
