#include "engine/hash_thread.h"

#include "engine/digests.h"
#include "engine/hash_lane.h"
#include "engine/report_lines.h"
#include "platform/error_text.h"
#include "platform/file_reader.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>

using namespace quorva;

namespace {

// Below this a chunk is hashed on the worker alone: waking the lanes costs more
// than it saves on a small file.
constexpr qint64 kParallelChunkMinimum = 256 * 1024;

// Marks a read-ahead that was not made because a stop was already requested.
constexpr qint64 kNotRead = -2;

}  // namespace

// Per run: the chosen checksums and, for big chunks, two lanes that hash while
// the worker reads the next chunk. MD5 is the slowest and gets a lane of its
// own; SHA-1 and CRC-32 share the other. Feeding is split from waiting so that
// the read of chunk k + 1 overlaps the hashing of chunk k.
struct THashThread::RunState {
    explicit RunState(DigestChoice choice) : choice(choice), digests(choice) {}

    void StartFeed(const std::byte* data, qint64 size) {
        if (size < kParallelChunkMinimum) {
            digests.Update(data, std::size_t(size));
            return;
        }
        if (!md5Lane) {
            md5Lane.emplace();
            otherLane.emplace();
        }
        const auto length = std::size_t(size);
        if (choice.md5) md5Lane->Start([this, data, length] { digests.UpdateMd5(data, length); });
        if (choice.sha1 || choice.crc32 || choice.sha256 || choice.sha512)
            otherLane->Start([this, data, length] { digests.UpdateSha1AndCrc32(data, length); });
        lanesBusy = true;
    }

    // Waits for both lanes, then rethrows what either threw.
    void FinishFeed() {
        if (!lanesBusy) return;
        lanesBusy = false;
        std::exception_ptr error;
        for (HashLane* lane : {&*md5Lane, &*otherLane}) {
            try {
                lane->Wait();
            } catch (...) {
                if (!error) error = std::current_exception();
            }
        }
        if (error) std::rethrow_exception(error);
    }

    DigestChoice choice;
    DigestSet digests;
    std::optional<HashLane> md5Lane;
    std::optional<HashLane> otherLane;
    bool lanesBusy = false;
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
    if (Terminated()) return;
    try {
        Execute();
    } catch (...) {
        // An error ends the run quietly; its clean-ups have run.
    }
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
    HandOff(&THashHost::SyncRunStart);
    const DigestChoice choice{host_.OptionChecked(TOption::MD5), host_.OptionChecked(TOption::SHA1),
                              host_.OptionChecked(TOption::CRC32), host_.OptionChecked(TOption::SHA256),
                              host_.OptionChecked(TOption::SHA512)};
    QMutex& runLock = host_.RunLock();
    bool locked = false;
    try {
        runLock.lock();
        locked = true;
        RunState run(choice);
        const int count = int(host_.FileList().size());
        for (int i = 0; i < count; ++i)
            if (!ProcessFile(i, run)) break;
    } catch (...) {
        if (locked) runLock.unlock();
        HandOff(&THashHost::SyncRunEnd);
        throw;
    }
    runLock.unlock();
    HandOff(&THashHost::SyncRunEnd);
}

void THashThread::ReportFailure(const QString& text, TFileOutcome outcome) {
    text_ = text;
    outcome_ = outcome;
    HandOff(&THashHost::SyncAppendText);
    HandOff(&THashHost::SyncProgress);
}

bool THashThread::ProcessFile(int index, RunState& run) {
    fileIndex_ = index;
    fileSize_ = 0;
    bytesDone_ = 0;
    outcome_ = TFileOutcome::None;
    const QString path = host_.FileList().at(index);

    // A folder the walk could not read: reported in its place, with its reason.
    if (const int walkError = host_.WalkError(index)) {
        ReportFailure(OpenFailureText(path, ReasonText(walkError)), TFileOutcome::OpenFailed);
        return true;
    }

    ReadableFile file = ReadableFile::Open(path);
    if (!file.IsOpen()) {
        ReportFailure(OpenFailureText(path, ReasonText(file.error())), TFileOutcome::OpenFailed);
        return true;
    }
    const qint64 size = file.Size();
    if (size < 0) {
        ReportFailure(SizeFailureText(path, ReasonText(file.error())), TFileOutcome::SizeFailed);
        return true;
    }
    fileSize_ = size;

    text_ = GetFileNameText(path, host_.OptionChecked(TOption::Path));
    if (host_.OptionChecked(TOption::Size)) text_ += GetFileSizeText(fileSize_);
    if (host_.OptionChecked(TOption::Ver) && !file.IsBlockDevice()) text_ += GetFileVersionText(file.fd());
    if (host_.OptionChecked(TOption::Time)) text_ += GetFileTimeText(file.fd());

    if (!run.choice.Any()) {
        outcome_ = TFileOutcome::Listed;
        HandOff(&THashHost::SyncAppendText);
        return true;
    }
    return DigestPass(file, run);
}

bool THashThread::DigestPass(ReadableFile& file, RunState& run) {
    run.digests.Reset();
    // Two buffers, so a chunk can be read while the one before is hashed; both
    // are released on every way out, and never while a lane still reads one.
    std::unique_ptr<std::byte[]> buffers[2] = {std::unique_ptr<std::byte[]>(new std::byte[ReadChunkSize]), nullptr};
    struct LanesIdleOnExit {
        RunState& run;
        ~LanesIdleOnExit() {
            try {
                run.FinishFeed();
            } catch (...) {
            }
        }
    } lanesIdleOnExit{run};

    if (Terminated()) return StopFile();
    qint64 got = file.ReadFull(buffers[0].get(), ReadChunkSize);
    for (int current = 0;; current = 1 - current) {
        if (got < 0) return ReadFailed(file);
        const qint64 chunk = got;
        const bool full = chunk == qint64(ReadChunkSize);
        if (full && !buffers[1]) buffers[1].reset(new std::byte[ReadChunkSize]);
        if (chunk > 0) run.StartFeed(buffers[current].get(), chunk);
        // The read ahead is only kept if no stop is seen after this chunk's
        // progress, so the file ends exactly as if it were read chunk by chunk.
        got = !full ? 0 : Terminated() ? kNotRead : file.ReadFull(buffers[1 - current].get(), ReadChunkSize);
        run.FinishFeed();
        if (chunk > 0) {
            bytesDone_ += chunk;
            HandOff(&THashHost::SyncProgress);
        }
        if (!full) break;
        if (Terminated()) return StopFile();
        if (got == kNotRead) got = file.ReadFull(buffers[1 - current].get(), ReadChunkSize);
    }

    const DigestResults results = run.digests.Final();
    if (run.choice.md5) text_ += Md5Line(Md5Text(results.md5));
    if (run.choice.sha1) text_ += Sha1Line(Sha1Text(results.sha1));
    if (run.choice.crc32) text_ += Crc32Line(Crc32Text(results.crc32));
    if (run.choice.sha256) text_ += Sha256Line(UpperHexText(results.sha256.data(), results.sha256.size()));
    if (run.choice.sha512) text_ += Sha512Line(UpperHexText(results.sha512.data(), results.sha512.size()));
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

bool THashThread::ReadFailed(const ReadableFile& file) {
    // No checksums of partial data: the file is reported instead, and counts
    // as done like a file that could not be opened.
    fileSize_ = 0;
    bytesDone_ = 0;
    const QString& path = host_.FileList().at(fileIndex_);
    ReportFailure(ReadFailureText(path, ReasonText(file.error())), TFileOutcome::ReadFailed);
    return true;
}
