#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>

namespace orvex::base {

// An advisory lock (flock) on the hidden lock file ".<name>.lock" beside a file, held while that
// file is read, merged and written again, so that two ORVEX runs writing one file take turns
// instead of the later one dropping what the earlier one wrote. Other programs are not kept out.
// The lock file exists only while it is held.
class FileLock {
public:
    // Takes the lock, waiting while another holder has it; waiting is called once when it has to
    // wait. A stop request ends the wait without the lock. Where no lock file can be made (a
    // read-only folder) the file goes unlocked: its write then fails with its own error.
    explicit FileLock(const std::filesystem::path& file, const std::function<void()>& waiting = {},
                      const std::stop_token& stop = {});
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // True while the lock is held.
    bool locked() const { return locked_; }

    // The lock file of file.
    static std::filesystem::path lock_path(const std::filesystem::path& file);

private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool locked_ = false;
};

} // namespace orvex::base
