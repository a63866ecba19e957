#include "base/file_lock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvex::base {

namespace {

// How often a waiting writer tries again and looks at its stop request.
constexpr std::chrono::milliseconds RETRY{50};

} // namespace

std::filesystem::path FileLock::lock_path(const std::filesystem::path& file) {
    // Appended piece by piece: g++ 12 sees a false overlap in "." + name + ".lock".
    std::string name = ".";
    name += file.filename().string();
    name += ".lock";
    return file.parent_path() / name;
}

// The holder removes the lock file when it is done, so that no lock file stays behind. A
// waiter may then hold the lock of a removed file; it sees that the name has gone or names
// another file, and starts over with the file now there.
FileLock::FileLock(const std::filesystem::path& file, const std::function<void()>& waiting,
                   const std::stop_token& stop)
    : path_(lock_path(file)) {
    bool told = false;
    while (!stop.stop_requested()) {
        if (fd_ < 0) {
            // Owner-only, and never through a link someone put in its place.
            fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd_ < 0) {
                return;
            }
        }
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            struct stat held {};
            struct stat named {};
            if (::fstat(fd_, &held) == 0 && ::stat(path_.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                locked_ = true;
                return;
            }
            ::close(fd_);
            fd_ = -1;
            continue;
        }
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
            return;
        }
        if (!told && waiting && error == EWOULDBLOCK) {
            told = true;
            waiting();
        }
        std::this_thread::sleep_for(RETRY);
    }
}

FileLock::~FileLock() {
    if (locked_) {
        ::unlink(path_.c_str());
    }
    if (fd_ >= 0) {
        // Closing the descriptor releases the lock.
        ::close(fd_);
    }
}

} // namespace orvex::base
