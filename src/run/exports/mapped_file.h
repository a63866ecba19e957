#pragma once

#include "pricedata/mapped_file.h"

#include <filesystem>
#include <string_view>

namespace orvex::run::detail {

// A message file mapped read-only into memory, for reading it from start to end.
class MappedFile {
public:
    // Throws MessageFileError when the file cannot be opened or mapped.
    explicit MappedFile(const std::filesystem::path& path);

    std::string_view bytes() const { return file_.bytes(); }

private:
    pricedata::detail::MappedFile file_;
};

} // namespace orvex::run::detail
