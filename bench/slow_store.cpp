// A slow store to measure with: a FUSE file system that shows a source folder
// read-only and answers each request (lookup, open, read, folder listing)
// after a set delay, many requests at once, as a NAS or a network mount does.
//   <build>/bin/slow_store --delay-ms MS [--threads N] [--reads-interrupted] SOURCE MOUNTPOINT [FUSE options]
// It stays in the foreground until `fusermount3 -u MOUNTPOINT` (or umount).
// The kernel caches neither names nor attributes, and a file's pages are
// dropped at each open, so every run pays the round trips again.

#define FUSE_USE_VERSION 35
#include <fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

std::string source;
long delayMicros = 0;
bool readsInterrupted = false;  // every read answers EINTR, as a faulty network store may

void Wait() {
    if (delayMicros <= 0) return;
    timespec pause{delayMicros / 1000000, (delayMicros % 1000000) * 1000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
}

std::string Under(const char* path) { return source + path; }

void* Init(fuse_conn_info*, fuse_config* config) {
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->kernel_cache = 0;
    config->use_ino = 1;
    return nullptr;
}

int GetAttr(const char* path, struct stat* info, fuse_file_info* file) {
    Wait();
    const int result = file != nullptr ? fstat(int(file->fh), info) : lstat(Under(path).c_str(), info);
    return result == 0 ? 0 : -errno;
}

int Open(const char* path, fuse_file_info* file) {
    Wait();
    if ((file->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    const int fd = open(Under(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -errno;
    file->fh = std::uint64_t(fd);
    return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
    Wait();
    if (readsInterrupted) return -EINTR;
    const ssize_t got = pread(int(file->fh), buffer, size, offset);
    return got >= 0 ? int(got) : -errno;
}

int Release(const char*, fuse_file_info* file) {
    close(int(file->fh));
    return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    Wait();
    DIR* dir = opendir(Under(path).c_str());
    if (dir == nullptr) return -errno;
    while (const dirent* entry = readdir(dir)) {
        struct stat info {};
        info.st_ino = entry->d_ino;
        info.st_mode = mode_t(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &info, 0, fuse_fill_dir_flags(0)) != 0) break;
    }
    closedir(dir);
    return 0;
}

int StatFs(const char* path, struct statvfs* info) {
    return statvfs(Under(path).c_str(), info) == 0 ? 0 : -errno;
}

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s --delay-ms MS [--threads N] [--reads-interrupted] SOURCE MOUNTPOINT [FUSE options]\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    double delayMs = -1;
    int threads = 64;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--delay-ms") == 0 && i + 1 < argc) delayMs = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) threads = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--reads-interrupted") == 0) readsInterrupted = true;
        else if (source.empty() && argv[i][0] != '-') source = argv[i];
        else rest.push_back(argv[i]);
    }
    if (delayMs < 0 || source.empty() || threads < 1) return Usage(argv[0]);
    char* real = realpath(source.c_str(), nullptr);
    if (real == nullptr) {
        std::perror(source.c_str());
        return 1;
    }
    source = real;
    free(real);
    delayMicros = long(delayMs * 1000);

    static fuse_operations operations{};
    operations.init = Init;
    operations.getattr = GetAttr;
    operations.open = Open;
    operations.read = Read;
    operations.release = Release;
    operations.readdir = ReadDir;
    operations.statfs = StatFs;

    // Foreground, many threads: the loop answers as many requests at once as
    // there are threads (libfuse keeps at most max_threads of them).
    static std::string threadOptions;
    threadOptions = "max_threads=" + std::to_string(threads) + ",max_idle_threads=" + std::to_string(threads);
    rest.push_back(const_cast<char*>("-f"));
    rest.push_back(const_cast<char*>("-o"));
    rest.push_back(threadOptions.data());
    rest.push_back(const_cast<char*>("-o"));
    rest.push_back(const_cast<char*>("ro,fsname=slow_store"));
    return fuse_main(int(rest.size()), rest.data(), &operations, nullptr);
}
