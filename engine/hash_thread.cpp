#include "engine/hash_thread.h"

#include "engine/digests.h"
#include "engine/hash_lane.h"
#include "engine/report_lines.h"
#include "platform/error_text.h"
#include "platform/file_reader.h"

#include <QMetaObject>

#include <exception>
#include <memory>
#include <optional>

using namespace quorva;

namespace {

// Below this a chunk is hashed on the worker alone: waking the lane costs more
// than it saves on a small file.
constexpr qint64 kParallelChunkMinimum = 256 * 1024;

}  // namespace

struct THashThread::RunState {
    explicit RunState(DigestChoice choice) : choice(choice), digests(choice) {}

    // Both cores help only when MD5 and at least one other checksum are chosen:
    // MD5 runs on the worker while the lane does SHA-1 and CRC-32.
    void Feed(const std::byte* data, qint64 size) {
        if (!choice.md5 || !(choice.sha1 || choice.crc32) || size < kParallelChunkMinimum) {
            digests.Update(data, std::size_t(size));
            return;
        }
        if (!lane) lane.emplace();
        lane->Start([this, data, size] { digests.UpdateSha1AndCrc32(data, std::size_t(size)); });
        try {
            digests.UpdateMd5(data, std::size_t(size));
        } catch (...) {
            lane->Wait();  // the lane must be done with the buffer before it goes
            throw;
        }
        lane->Wait();
    }

    DigestChoice choice;
    DigestSet digests;
    std::optional<HashLane> lane;
};

THashThread::THashThread(THashHost& host, QObject* parent) : QThread(parent), host_(host) {}

THashThread* THashThread::StartNew(THashHost& host) {
    auto* thread = new THashThread(host);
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
                              host_.OptionChecked(TOption::CRC32)};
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
    // One buffer per file, released on every way out.
    const std::unique_ptr<std::byte[]> buffer(new std::byte[ReadChunkSize]);
    qint64 got = 0;
    do {
        if (Terminated()) {
            text_ += StopText();
            outcome_ = TFileOutcome::Stopped;
            HandOff(&THashHost::SyncAppendText);
            return false;
        }
        got = file.ReadFull(buffer.get(), ReadChunkSize);
        if (got < 0) {
            // No checksums of partial data: the file is reported instead, and
            // counts as done like a file that could not be opened.
            fileSize_ = 0;
            bytesDone_ = 0;
            const QString& path = host_.FileList().at(fileIndex_);
            ReportFailure(ReadFailureText(path, ReasonText(file.error())), TFileOutcome::ReadFailed);
            return true;
        }
        if (got > 0) {
            run.Feed(buffer.get(), got);
            bytesDone_ += got;
            HandOff(&THashHost::SyncProgress);
        }
    } while (got == qint64(ReadChunkSize));

    const DigestResults results = run.digests.Final();
    if (run.choice.md5) text_ += Md5Line(Md5Text(results.md5));
    if (run.choice.sha1) text_ += Sha1Line(Sha1Text(results.sha1));
    if (run.choice.crc32) text_ += Crc32Line(Crc32Text(results.crc32));
    outcome_ = TFileOutcome::Hashed;
    HandOff(&THashHost::SyncAppendText);
    return true;
}

void RunBlockingOn(QObject* context, const std::function<void()>& handOff) {
    if (QThread::currentThread() == context->thread()) {
        handOff();
        return;
    }
    QMetaObject::invokeMethod(context, handOff, Qt::BlockingQueuedConnection);
}
