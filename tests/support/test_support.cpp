/*
 * Backs the test programs with real files, facts read from /proc, reference digests from other
 * implementations, and a host that logs a hashing run. RunToEnd starts a THashThread on a
 * RecordingHost; each Sync call the host gets goes through Record, which copies the thread's state
 * into records and then calls the test's onHandOff. Because the host runs hand-offs directly, that
 * callback can act on the worker in the middle of a run. Folder fixtures throw when their setup
 * fails, so a test does not go on without its files.
 */
#include "tests/support/test_support.h"

#include "tests/support/child_process.h"

#include "engine/hash_thread.h"
#include "engine/progress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <ctime>

#include <stdexcept>

namespace quorva::test {

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QString ToolDigest(const char* tool, const QString& path) {
    const ChildRun run = RunChild(QString::fromLatin1(tool), {path});
    return QString::fromLatin1(run.out).section(u' ', 0, 0).toUpper();
}

QString ZlibCrcText(const QByteArray& data) {
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()));
    // Six is a minimum width, not a fixed one: a CRC of 0x1234 gives "001234", while one of eight
    // digits is written whole.
    return QStringLiteral("%1").arg(qulonglong(crc), 6, 16, QLatin1Char('0')).toUpper();
}

// Every thread's descriptors: a hashing thread may keep a table of its own.
bool HasOpen(qint64 pid, const QString& path) {
    // The link targets are compared as text, so path must be absolute and spelled as the kernel
    // gives it. A process that has ended has no task folder, which yields false.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir fds(tasks.filePath(task) + QStringLiteral("/fd"));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files))
            if (fd.symLinkTarget() == path) return true;
    }
    return false;
}

bool Asleep(qint64 pid, qint64 tid) {
    QFile stat(QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(tid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray fields = stat.readAll();
    // The state follows the name's closing parenthesis, so the search runs from the end: "7 (a) b)
    // S 1" leaves "S 1", where the first parenthesis would leave "b) S 1".
    const qsizetype end = fields.lastIndexOf(')');  // the name may hold anything
    return end >= 0 && fields.mid(end + 1).trimmed().startsWith('S');
}

void EnsureCoreApplication() {
    // QCoreApplication keeps references to argc and argv, so they must outlive this call.
    static int argc = 1;
    static char name[] = "quorva-tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

std::chrono::nanoseconds ThreadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

QByteArray PatternBytes(qint64 size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    // A xorshift state of zero would stay zero, so the added 1 lets seed 0 start from 1. Equal
    // seeds give equal bytes, and a shorter result is the beginning of a longer one.
    quint32 state = seed * 2654435761u + 1;
    for (qint64 i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

TempFolder::TempFolder() : path_(dir_.path()) {
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
}

RunnableCopy::RunnableCopy(const QString& program) : path_(folder_.Path() + u'/' + QFileInfo(program).fileName()) {
    // QTemporaryDir makes its folder for the owner alone, so the folder has to be opened as well
    // as the copy, or another user could not reach the program.
    const auto anyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                        QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    if (!QFile::setPermissions(folder_.Path(), anyone) || !QFile::copy(program, path_) ||
        !QFile::setPermissions(path_, anyone))
        throw std::runtime_error("cannot copy " + program.toStdString());
}

QString TempFolder::Write(const QString& relative, const QByteArray& bytes) const {
    const QString path = path_ + u'/' + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

QString TempFolder::MakeFolder(const QString& relative) const {
    const QString path = path_ + u'/' + relative;
    QDir().mkpath(path);
    return path;
}

void RecordingHost::SetDigests(bool md5, bool sha1, bool crc32) {
    // Only these three change; the other options keep what the test or the window's defaults gave
    // them.
    options[OptionIndex(OptionOf(quorva::DigestKind::MD5))] = md5;
    options[OptionIndex(OptionOf(quorva::DigestKind::SHA1))] = sha1;
    options[OptionIndex(OptionOf(quorva::DigestKind::CRC32))] = crc32;
}

QStringList RecordingHost::Appended() const {
    QStringList texts;
    for (const HandOffRecord& record : records)
        if (record.kind == HandOffRecord::Append) texts.append(record.text);
    return texts;
}

void RecordingHost::Record(HandOffRecord::Kind kind, THashThread& thread) {
    // The bars stay 0 except for Progress, and the text stays empty except for Append.
    HandOffRecord record{kind, thread.FileIndex(), thread.FileSize(), thread.BytesDone(), {}, 0, 0};
    if (kind == HandOffRecord::Append) record.text = thread.Text();
    if (kind == HandOffRecord::Progress) {
        const BarPositions bars =
            ComputeBars(thread.FileSize(), thread.BytesDone(), thread.FileIndex(), int(files.size()));
        record.current = bars.current;
        record.total = bars.total;
    }
    records.push_back(record);
    // Called after the push, so the callback finds its own record last in records. The reference
    // it gets may dangle once another record is added.
    if (onHandOff) onHandOff(records.back(), thread);
}

void RecordingHost::SyncRunStart(THashThread& thread) { Record(HandOffRecord::RunStart, thread); }
void RecordingHost::SyncProgress(THashThread& thread) { Record(HandOffRecord::Progress, thread); }
void RecordingHost::SyncAppendText(THashThread& thread) { Record(HandOffRecord::Append, thread); }
void RecordingHost::SyncRunEnd(THashThread& thread) { Record(HandOffRecord::RunEnd, thread); }

std::exception_ptr RunToEnd(RecordingHost& host) {
    THashThread thread(host);
    thread.start();
    thread.wait();
    // Read only after wait() has returned, when the worker can no longer change it.
    return thread.Error();
}

}  // namespace quorva::test
