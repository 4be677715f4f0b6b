// A FUSE file system of a few files that misbehave as a faulty or network
// store does, for the tests that show quorva-cli names each fault:
//   fault_store MOUNTPOINT   (stays in the foreground until unmounted)
//   ok      64 KiB that read as they should
//   eintr   4 KiB whose every read fails with EINTR
//   grows   says 1 MiB until its first read, then 4 MiB (and a later time)
//   touched 4 KiB, one read whole, whose time moves at its first read (as a
//           file written in place with the same length)
//   short   says 1 MiB but ends after 512 KiB
// Every file's bytes are its offset's low byte, so a test can hash the same
// bytes with a peer tool. Reads go to the store each time (direct I/O, no
// cached attributes), so the sizes above are what every stat sees.

#define FUSE_USE_VERSION 35
#include <fuse.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string_view>

#include <sys/stat.h>

namespace {

constexpr off_t kMiB = 1024 * 1024;

struct FaultFile {
    const char* name;
    off_t size;  // as stat first says it
};

constexpr FaultFile kFiles[] = {{"ok", 64 * 1024}, {"eintr", 4096}, {"grows", kMiB}, {"touched", 4096}, {"short", kMiB}};

// Whether each file that changes has been read (and so has changed), by its index.
std::atomic<bool> changed[std::size(kFiles)];

bool Changes(const FaultFile& file) { return file.name == std::string_view("grows") || file.name == std::string_view("touched"); }
bool Changed(const FaultFile& file) { return Changes(file) && changed[&file - kFiles].load(); }

const FaultFile* Find(const char* path) {
    if (*path != '/') return nullptr;
    for (const FaultFile& file : kFiles)
        if (std::string_view(path + 1) == file.name) return &file;
    return nullptr;
}

off_t SizeNow(const FaultFile& file) {
    if (Changed(file) && file.name == std::string_view("grows")) return 4 * file.size;
    return file.size;
}

// The bytes the file serves: all it says it has, but short's first half.
off_t Served(const FaultFile& file) { return std::string_view(file.name) == "short" ? file.size / 2 : SizeNow(file); }

void* Init(fuse_conn_info*, fuse_config* config) {
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->direct_io = 1;
    return nullptr;
}

int GetAttr(const char* path, struct stat* info, fuse_file_info*) {
    std::memset(info, 0, sizeof *info);
    if (std::string_view(path) == "/") {
        info->st_mode = S_IFDIR | 0755;
        info->st_nlink = 2;
        return 0;
    }
    const FaultFile* file = Find(path);
    if (!file) return -ENOENT;
    info->st_mode = S_IFREG | 0644;
    info->st_nlink = 1;
    info->st_size = SizeNow(*file);
    info->st_mtim.tv_sec = Changed(*file) ? 2000000000 : 1000000000;
    return 0;
}

int Open(const char* path, fuse_file_info* info) {
    if (!Find(path)) return -ENOENT;
    if ((info->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    info->direct_io = 1;
    return 0;
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*) {
    const FaultFile* file = Find(path);
    if (!file) return -ENOENT;
    if (std::string_view(file->name) == "eintr") return -EINTR;
    if (Changes(*file)) changed[file - kFiles].store(true);
    const off_t end = Served(*file);
    if (offset >= end) return 0;
    const size_t count = size_t(end - offset) < size ? size_t(end - offset) : size;
    for (size_t i = 0; i < count; ++i) buffer[i] = char((offset + off_t(i)) & 0xFF);
    return int(count);
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    if (std::string_view(path) != "/") return -ENOENT;
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags(0));
    for (const FaultFile& file : kFiles) fill(buffer, file.name, nullptr, 0, fuse_fill_dir_flags(0));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fuse_operations operations{};
    operations.init = Init;
    operations.getattr = GetAttr;
    operations.open = Open;
    operations.read = Read;
    operations.readdir = ReadDir;
    if (argc != 2) return 2;
    char* arguments[] = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-s"), argv[1], nullptr};
    return fuse_main(4, arguments, &operations, nullptr);
}
