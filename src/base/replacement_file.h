#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace orvex::base {

// A file that replaces its target as a whole: written under a hidden temporary name in the
// target's folder (".~<target>.<process id>.<16 hex digits>.tmp") and renamed over the target on
// commit, so that the target never holds a half-written file and the rename never crosses file
// systems. Without a commit the temporary file is removed; the temporary files of the same
// target that a process killed while writing left behind are removed when the next one starts.
class ReplacementFile {
public:
    explicit ReplacementFile(std::filesystem::path target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // The temporary file's path, for writers that open files by name.
    const std::filesystem::path& path() const { return temp_; }

    // Creates the temporary file, empty, with the permissions mode (less the umask).
    std::error_code create(std::filesystem::perms mode);
    // Writes data as the temporary file's whole content.
    std::error_code write(std::string_view data);
    // Flushes the temporary file to disk and renames it over the target.
    std::error_code commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    bool created_ = false;
    bool committed_ = false;
};

// Replaces target with a file holding data, through a ReplacementFile.
std::error_code replace_file(const std::filesystem::path& target, std::string_view data,
                             std::filesystem::perms mode);

} // namespace orvex::base
