#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace orvex::run::detail {

// A file mapped read-only into memory, for reading it from start to end.
class MappedFile {
public:
    // Throws MessageFileError when the file cannot be opened or mapped.
    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view bytes() const { return {data_, size_}; }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace orvex::run::detail
