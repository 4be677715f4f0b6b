// Many small files read whole: the batch reader (io_uring, or its plain-call
// fallback) against open + fstat + read + close per file.
//   <build>/bin/batch_read_bench ring|fallback|plain|list [--depth N] [--buffer BYTES] FOLDER
// Reads every file directly in FOLDER and prints how many and their bytes.
// Count the system calls with strace -c -f, time it with farm-bench.

#include "platform/batch_reader.h"
#include "platform/path_codec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorva;

namespace {

QStringList ListFolder(const char* folder) {
    QStringList paths;
    DIR* dir = ::opendir(folder);
    if (dir == nullptr) return paths;
    const QString prefix = PathFromBytes(folder) + u'/';
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_type == DT_REG) paths << prefix + PathFromBytes(entry->d_name);
    ::closedir(dir);
    return paths;
}

// The road the program takes per file today, without its wrappers.
qint64 ReadPlainCalls(const QStringList& paths, std::size_t bufferBytes) {
    std::vector<char> buffer(bufferBytes);
    qint64 total = 0;
    for (const QString& path : paths) {
        const int fd = ::open(PathToBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got > 0) total += got;
        }
        ::close(fd);
    }
    return total;
}

qint64 ReadBatched(const QStringList& paths, std::size_t bufferBytes, std::size_t depth, bool useRing) {
    BatchReader reader({.depth = depth, .useRing = useRing});
    std::vector<std::vector<char>> buffers(depth, std::vector<char>(bufferBytes));
    std::vector<BatchFile> files(depth);
    std::vector<BatchFile*> idle;
    for (std::size_t i = 0; i < depth; ++i) {
        files[i].buffer = buffers[i].data();
        files[i].capacity = bufferBytes;
        idle.push_back(&files[i]);
    }
    qint64 total = 0;
    qsizetype next = 0;
    while (next < paths.size() || reader.InFlight() > 0) {
        while (next < paths.size() && !idle.empty()) {
            BatchFile& file = *idle.back();
            idle.pop_back();
            file.path = paths[next++];
            reader.Add(file);
        }
        reader.Reap([&](BatchFile& file) {
            total += file.bytes;
            idle.push_back(&file);
        });
    }
    if (useRing && !reader.UsesRing()) std::fprintf(stderr, "io_uring refused: plain calls\n");
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t depth = 64;
    std::size_t bufferBytes = 64 * 1024;
    const char* mode = nullptr;
    const char* folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--depth") == 0 && i + 1 < argc) depth = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--buffer") == 0 && i + 1 < argc) bufferBytes = std::strtoul(argv[++i], nullptr, 10);
        else if (mode == nullptr) mode = argv[i];
        else folder = argv[i];
    }
    if (mode == nullptr || folder == nullptr || depth == 0 || bufferBytes == 0) {
        std::fprintf(stderr, "usage: batch_read_bench ring|fallback|plain|list [--depth N] [--buffer BYTES] FOLDER\n");
        return 2;
    }
    const QStringList paths = ListFolder(folder);
    qint64 total = 0;
    if (std::strcmp(mode, "list") == 0) total = 0;  // the listing alone, to take off the others
    else if (std::strcmp(mode, "plain") == 0) total = ReadPlainCalls(paths, bufferBytes);
    else total = ReadBatched(paths, bufferBytes, depth, std::strcmp(mode, "ring") == 0);
    std::printf("%lld files, %lld bytes\n", static_cast<long long>(paths.size()), static_cast<long long>(total));
    return 0;
}
