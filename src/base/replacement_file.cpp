/*
 * Replaces a file by writing a temporary one beside it and renaming that over the target, so
 * readers of the target do not meet half-written content. The calls go create, write, commit, as
 * in replace_file; failed system calls in them come back as error codes. created_ and committed_
 * tell the destructor whether a temporary file is left to remove.
 */
#include "base/replacement_file.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace orvex::base {

namespace {

// ".<hex digits>.tmp", the part after the process id.
bool random_part(std::string_view text) {
    // More than 5 characters means at least one digit: ".00ab.tmp" has 9, and the 4 between the
    // first dot and ".tmp" are checked.
    if (!text.starts_with('.') || !text.ends_with(".tmp") || text.size() <= 5) {
        return false;
    }
    return text.substr(1, text.size() - 5).find_first_not_of("0123456789abcdef") ==
           std::string_view::npos;
}

std::string temp_prefix(const std::filesystem::path& target) {
    return ".~" + target.filename().string() + ".";
}

std::string temp_suffix() {
    // The lock guards the engine, which all threads share. The process id comes first in the
    // suffix because remove_stale_temps reads it from there.
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard lock(mutex);
    char text[48];
    std::snprintf(text, sizeof text, "%d.%016llx.tmp", static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(engine()));
    return text;
}

// Removes the temporary files of target that a process killed while writing left behind;
// those of a process still running are its own business.
void remove_stale_temps(const std::filesystem::path& target) {
    const std::string prefix = temp_prefix(target);
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix)) {
            continue;
        }
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        int pid = 0;
        // From "4242.00ab.tmp" this takes 4242 and leaves end at ".00ab.tmp" for random_part.
        const auto [end, parsed] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        const bool ours = parsed == std::errc() && pid > 0 &&
                          random_part(std::string_view(end, rest.data() + rest.size()));
        // Signal 0 only asks whether the process exists. Any error but ESRCH, such as a lack of
        // permission, does not prove it gone, so the file stays.
        if (ours && ::kill(pid, 0) != 0 && errno == ESRCH) {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_error();
        }
        // write may take only part of the data; the loop goes on with the rest.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

} // namespace

// The temporary file sits in the target's folder because rename cannot cross file systems. temp_
// is built from target_, so target_ must be declared before it in the class.
ReplacementFile::ReplacementFile(std::filesystem::path target)
    : target_(std::move(target)),
      temp_(target_.parent_path() / (temp_prefix(target_) + temp_suffix())) {
    remove_stale_temps(target_);
}

ReplacementFile::~ReplacementFile() {
    if (created_ && !committed_) {
        ::unlink(temp_.c_str());
    }
}

std::error_code ReplacementFile::create(std::filesystem::perms mode) {
    // O_EXCL makes this fail on an existing name instead of opening a file made by another.
    const int fd =
        ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        return last_error();
    }
    created_ = true;
    ::close(fd);
    return {};
}

std::error_code ReplacementFile::write(std::string_view data) {
    // Without O_CREAT this needs create to have run. O_TRUNC makes a second write replace the
    // first.
    const int fd = ::open(temp_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return last_error();
    }
    std::error_code error = write_all(fd, data);
    // close can report a write error that write did not; an earlier error takes precedence.
    if (::close(fd) != 0 && !error) {
        error = last_error();
    }
    return error;
}

std::error_code ReplacementFile::commit() {
    // Without the flush a crash soon after the rename could leave an empty file behind.
    if (const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        return last_error();
    }
    committed_ = true;
    return {};
}

std::error_code replace_file(const std::filesystem::path& target, std::string_view data,
                             std::filesystem::perms mode) {
    ReplacementFile file(target);
    std::error_code error = file.create(mode);
    if (!error) {
        error = file.write(data);
    }
    // A failed step skips commit, so the target keeps its old content and the destructor of file
    // removes the temporary one.
    return error ? error : file.commit();
}

} // namespace orvex::base
