// Files from memory for the web build, behaving like the Win32 calls the
// container expects: shared reads, a file pointer of its own per handle.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/web/memory_files.h"

namespace {

struct Bytes {
    uint8_t* data;
    uint32_t size;
    ~Bytes() { std::free(data); }
};

struct OpenFile {
    std::shared_ptr<Bytes> bytes;
    uint32_t position = 0;
};

std::map<std::string, std::shared_ptr<Bytes>>& Named() {
    static std::map<std::string, std::shared_ptr<Bytes>> files;
    return files;
}

// Handles are small positive numbers, like descriptors; 0 stays unused.
std::map<FileHandle, OpenFile>& Open() {
    static std::map<FileHandle, OpenFile> open;
    return open;
}

FileHandle nextHandle = 1;
std::atomic<FileReadObserver> readObserver{nullptr};

OpenFile* Find(FileHandle file) {
    auto it = Open().find(file);
    return it == Open().end() ? nullptr : &it->second;
}

}  // namespace

void AddMemoryFile(const char* name, uint8_t* data, uint32_t size) {
    Named()[name] = std::shared_ptr<Bytes>(new Bytes{data, size});
}

void RemoveMemoryFile(const char* name) { Named().erase(name); }

FileHandle FileOpenForReading(const char* path) {
    auto it = Named().find(path);
    if (it == Named().end()) return kInvalidFile;
    FileHandle handle = nextHandle++;
    Open()[handle] = OpenFile{it->second, 0};
    return handle;
}

void SetFileReadObserver(FileReadObserver observer) { readObserver.store(observer); }

uint32_t FileRead(FileHandle file, void* buffer, uint32_t count) {
    OpenFile* open = Find(file);
    if (!open) return 0;
    if (FileReadObserver observer = readObserver.load(std::memory_order_relaxed))
        observer(file, open->position, count);
    uint32_t size = open->bytes->size;
    uint32_t left = open->position < size ? size - open->position : 0;
    uint32_t n = count < left ? count : left;
    if (n) std::memcpy(buffer, open->bytes->data + open->position, n);
    open->position += n;
    return n;
}

uint32_t FileSeek(FileHandle file, int32_t distance, SeekFrom from) {
    OpenFile* open = Find(file);
    if (!open) return 0xFFFFFFFFu;
    int64_t base = from == SeekFrom::Begin ? 0 : int64_t(open->position);
    int64_t target = base + distance;
    if (target < 0 || target > 0xFFFFFFFFll) return 0xFFFFFFFFu;
    // As on a disk file, the pointer may go past the end; reads there give 0 bytes.
    open->position = uint32_t(target);
    return open->position;
}

void FileClose(FileHandle file) { Open().erase(file); }

uint32_t FileSize(FileHandle file) {
    OpenFile* open = Find(file);
    return open ? open->bytes->size : 0;
}
