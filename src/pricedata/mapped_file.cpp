/*
 * Maps a whole file read-only into memory, lets a reader give back pages it has passed, and unmaps
 * the file on destruction.
 */
#include "pricedata/mapped_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvex::pricedata::detail {

namespace {

[[noreturn]] void throw_system(int err, const std::filesystem::path& path) {
    throw std::system_error(err, std::generic_category(), path.string());
}

} // namespace

MappedFile::MappedFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw_system(errno, path);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // close may overwrite errno, so it is saved first.
        const int err = errno;
        ::close(fd);
        throw_system(err, path);
    }
    // Opening a directory read-only succeeds, so it has to be turned away here.
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw_system(EISDIR, path);
    }
    size_ = static_cast<std::size_t>(st.st_size);
    // mmap refuses a length of zero, so an empty file is left unmapped.
    if (size_ > 0) {
        void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            const int err = errno;
            ::close(fd);
            throw_system(err, path);
        }
        ::madvise(p, size_, MADV_SEQUENTIAL);
        data_ = static_cast<const char*>(p);
    }
    ::close(fd);
}

void MappedFile::release(std::size_t begin, std::size_t end) const {
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Both ends round down: with 4096-byte pages, 5000 to 13000 drops 4096 to 12288 and keeps the
    // last, partly covered page. A dropped page is read from the file again if touched.
    const std::size_t first = begin / page * page;
    const std::size_t last = std::min(end, size_) / page * page;
    if (data_ != nullptr && last > first) {
        ::madvise(const_cast<char*>(data_) + first, last - first, MADV_DONTNEED);
    }
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) {
        ::munmap(const_cast<char*>(data_), size_);
    }
}

} // namespace orvex::pricedata::detail
