#pragma once
// Shared fixtures: temporary folders with real files, and a host that records
// what a run hands off.

#include "engine/folder_walk.h"
#include "engine/walk_intake.h"
#include "engine/hash_host.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <ostream>
#include <functional>
#include <vector>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace quorva::test {

// The digest that an outside tool (md5sum, sha1sum) prints for path, in capitals.
QString ToolDigest(const char* tool, const QString& path);

// zlib's CRC-32 of data as the report writes it.
QString ZlibCrcText(const QByteArray& data);

// True when process pid holds path open (read from /proc).
bool HasOpen(qint64 pid, const QString& path);

// True when thread tid of process pid is asleep in the kernel (state S in
// /proc): blocked in a wait, not on its way to one.
bool Asleep(qint64 pid, qint64 tid);

// Makes the process's QCoreApplication once (event loops on threads need one).
void EnsureCoreApplication();

// The CPU time the calling thread has used: a thread that sleeps while it waits
// adds next to nothing to it, one that spins adds the whole wait.
std::chrono::nanoseconds ThreadCpuTime();

// Deterministic pseudo-random bytes.
QByteArray PatternBytes(qint64 size, quint32 seed = 1);

// The whole file, or "<unreadable>" when it cannot be read.
QByteArray ReadBytes(const QString& path);

class TempFolder {
public:
    TempFolder();
    const QString& Path() const { return path_; }
    // Writes bytes to a file below the folder (parent folders made); gives its path.
    QString Write(const QString& relative, const QByteArray& bytes) const;
    QString MakeFolder(const QString& relative) const;

private:
    QTemporaryDir dir_;
    QString path_;
};

// A copy of a program that any user may run, in a folder of its own, for the
// tests that run it as nobody (root reads every file). It is copied once and
// may run as often as the test likes: nothing is ever written over a program
// that has just run, which the kernel may hold busy for a while after its end
// ("Text file busy").
class RunnableCopy {
public:
    explicit RunnableCopy(const QString& program);
    const QString& Path() const { return path_; }

private:
    TempFolder folder_;
    QString path_;
};

// One hand-off as the recording host saw it.
struct HandOffRecord {
    enum Kind { RunStart, Progress, Append, RunEnd } kind;
    int fileIndex = 0;
    qint64 fileSize = 0;
    qint64 bytesDone = 0;
    QString text;
    int current = 0;  // bars after a progress hand-off
    int total = 0;
};

// Runs hand-offs on the worker itself (like the console) and records them.
class RecordingHost : public HashHost {
public:
    QStringList files;
    WalkFailures walkFailures;  // what a walk into files could not read
    LineOptionStates options = WindowDefaultOptions();
    std::vector<HandOffRecord> records;
    std::function<void(const HandOffRecord&, THashThread&)> onHandOff;  // e.g. to stop a run
    int jobs = 0;  // files read at once; 0: the run decides
    QMutex lock;

    void SetDigests(bool md5, bool sha1, bool crc32);
    QStringList Appended() const;

    EntrySource Entries() override { return ListEntries(files, walkFailures); }
    bool OptionChecked(LineOption option) const override { return options[std::size_t(option)]; }
    QMutex& RunLock() override { return lock; }
    void SyncRunStart(THashThread& thread) override;
    void SyncProgress(THashThread& thread) override;
    void SyncAppendText(THashThread& thread) override;
    void SyncRunEnd(THashThread& thread) override;
    void RunOnOwnerThread(const std::function<void()>& handOff) override { handOff(); }
    int Jobs() const override { return jobs; }

private:
    void Record(HandOffRecord::Kind kind, THashThread& thread);
};

// Runs one worker over host's list to its end and waits for it; gives what
// ended the run early, if anything.
std::exception_ptr RunToEnd(RecordingHost& host);

}  // namespace quorva::test
