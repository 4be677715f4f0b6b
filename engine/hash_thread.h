#pragma once
// One run over the host's entries on a worker thread.

#include "engine/hash_host.h"
#include "engine/read_change.h"
#include "engine/stop_token.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <span>

namespace quorva {

class ReadableFile;
struct RunEntry;

// The size of the worker's read buffer and of every read: 6.25 MiB.
inline constexpr std::size_t ReadChunkSize = 0x640000;

// How the current file ended; the console front-end counts failures with it.
enum class FileOutcome { None, Hashed, Listed, OpenFailed, SizeFailed, ReadFailed, Stopped };

class THashThread : public QThread {
    Q_OBJECT
public:
    explicit THashThread(HashHost& host, QObject* parent = nullptr);
    // Once the run has finished (see Error()): what run() wrote last is
    // seen here before the memory goes, whichever way the owner waited.
    ~THashThread() override;

    // Creates a worker that starts at once and deletes itself (deleteLater on
    // the owner's thread) when its body has returned. The owner learns of the
    // end from finished() and must not touch the worker after that. onFinished,
    // if given, is connected before the start (it runs on context's thread), so
    // even a run that ends at once is not missed.
    static THashThread* StartNew(HashHost& host, QObject* context = nullptr,
                                 std::function<void()> onFinished = {});

    // Sets the run's stop token. Safe from any thread and from a signal handler.
    void Terminate() noexcept { stop_.Stop(); }
    bool Terminated() const noexcept { return stop_.Stopped(); }

    // The worker's fields; read them only inside a hand-off.
    int FileIndex() const { return fileIndex_; }
    qint64 FileSize() const { return fileSize_; }
    qint64 BytesDone() const { return bytesDone_; }
    // The run so far, for a bar in bytes: bytes hashed, and the sizes of the
    // files to hash that were opened (a stream counts what was read; a listing
    // without digests counts none). Final once the run's last file is open
    // and is no stream.
    qint64 RunBytesDone() const { return runBytesDone_; }
    qint64 RunBytesKnown() const { return runBytesKnown_; }
    bool RunBytesFinal() const { return runBytesFinal_; }
    // The files whose sizes RunBytesKnown holds, and how many entries the run
    // has (-1 while its walk goes on).
    qint64 RunFilesSized() const { return runFilesSized_; }
    qint64 RunFileCount() const { return runFileCount_; }
    const QString& Text() const { return text_; }
    FileOutcome Outcome() const { return outcome_; }
    // The file being reported, and how it moved while it was read (a
    // ReadFailed of that kind; nothing otherwise).
    const QString& FilePath() const { return filePath_; }
    const ReadChange& Change() const { return change_; }

    // What ended the run early, if anything did (an error in a hand-off, a
    // digest OpenSSL will not give, a failed allocation); null otherwise.
    // Read it once the worker has finished (in StartNew's onFinished, or after wait()):
    // from then on, everything the run wrote (its output included) is seen
    // by the reader's thread, through ended_ and not only through Qt's event
    // queue, which ThreadSanitizer cannot follow.
    std::exception_ptr Error() const {
        ended_.load(std::memory_order_acquire);
        return error_;
    }

protected:
    void run() override;

private:
    struct RunState;
    void Execute();
    // Each gives false once a stop request has ended the run.
    bool ProcessFile(qsizetype index, const quorva::RunEntry& entry, RunState& run);
    QString FileLines(const QString& path, const quorva::ReadableFile& file, qint64 size,
                      std::span<const std::byte> head) const;
    bool DigestPass(RunState& run);
    bool StopFile();
    bool ReadFailed(RunState& run);
    void ReportFailure(const QString& text, FileOutcome outcome);
    void HandOff(void (HashHost::*handOff)(THashThread&));

    HashHost& host_;
    quorva::StopToken stop_;  // the run's one stop: every thread of the run looks at it
    int fileIndex_ = 0;
    qint64 fileSize_ = 0;
    qint64 bytesDone_ = 0;
    qint64 runBytesDone_ = 0;
    qint64 runBytesKnown_ = 0;
    bool runBytesFinal_ = false;
    qint64 runFilesSized_ = 0;
    qint64 runFileCount_ = -1;
    QString text_;
    QString filePath_;
    ReadChange change_;
    FileOutcome outcome_ = FileOutcome::None;
    std::exception_ptr error_;
    std::atomic<bool> ended_{false};  // set last by run()
};

}  // namespace quorva
