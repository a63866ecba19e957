#include "run/exports/mapped_file.h"

#include "run/message_file.h"

#include <cerrno>
#include <system_error>

namespace orvex::run::detail {

namespace {

pricedata::detail::MappedFile mapped(const std::filesystem::path& path) {
    try {
        return pricedata::detail::MappedFile(path);
    } catch (const std::system_error& e) {
        // A folder opens but does not map: it cannot be read, whereas other paths do not open.
        const bool folder = e.code().value() == EISDIR;
        throw MessageFileError(std::string(folder ? "Cannot read" : "Cannot open") +
                               " messages file: " + path.string());
    }
}

} // namespace

MappedFile::MappedFile(const std::filesystem::path& path) : file_(mapped(path)) {}

} // namespace orvex::run::detail
