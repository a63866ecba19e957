#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace orvex::pricedata::detail {

// A file mapped read-only into memory. Opening fails with std::system_error whose text is
// "{path}: {the system's message}".
class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view bytes() const { return {data_, size_}; }

    // Drops the whole pages of [begin, end) from the process's memory; the bytes stay readable
    // (a later read maps them in again), so a reader past them keeps the resident size small.
    void release(std::size_t begin, std::size_t end) const;

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace orvex::pricedata::detail
