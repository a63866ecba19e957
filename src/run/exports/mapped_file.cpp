#include "run/exports/mapped_file.h"

#include "run/message_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace orvex::run::detail {

MappedFile::MappedFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw MessageFileError("Cannot open messages file: " + path.string());
    }
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
        ::close(fd);
        throw MessageFileError("Cannot open messages file: " + path.string());
    }
    size_ = static_cast<std::size_t>(end);
    if (size_ > 0) {
        void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) {
            ::close(fd);
            throw MessageFileError("Cannot read messages file: " + path.string());
        }
        data_ = static_cast<const char*>(mapped);
        ::madvise(mapped, size_, MADV_SEQUENTIAL);
    }
    ::close(fd);
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) {
        ::munmap(const_cast<char*>(data_), size_);
    }
}

} // namespace orvex::run::detail
