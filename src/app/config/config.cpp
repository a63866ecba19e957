/*
 * Loads and saves the settings as one JSON file in the program folder and creates the work folders
 * beside it. Loading starts from the defaults and lays the file's entries over them, so a missing
 * or unreadable file still gives a usable record. Paths are built from BASE_DIR() on each call, so
 * a changed base folder affects the next load or save.
 */
#include "app/config/config.h"

#include "app/config/base_dir.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvex::app {

namespace {

std::filesystem::path _config_path() { return BASE_DIR() / CONFIG_FILE; }

bool _is_tp_option(const Config& value) {
    if (!value.is_string()) {
        return false;
    }
    const auto& text = value.get_ref<const std::string&>();
    for (auto option : TP_TARGET_OPTIONS) {
        if (text == option) {
            return true;
        }
    }
    return false;
}

// True when arrays and objects nest deeper than the flat settings ever need. Reading or writing
// such a value recurses once per level, and tens of thousands of levels overflow the stack.
bool _nested_too_deep(std::string_view json_text) {
    // The 64th nested level still passes; the 65th opening bracket ends the scan with true.
    constexpr int max_depth = 64;
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < json_text.size(); ++i) {
        const char c = json_text[i];
        if (in_string) {
            // A backslash also skips the character after it, so an escaped quote does not end the
            // string.
            i += c == '\\' ? 1 : 0;
            in_string = c != '"';
        } else if (c == '"') {
            in_string = true;
        } else if ((c == '[' || c == '{') && ++depth > max_depth) {
            return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

bool _write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        // An interrupted write is repeated from the same offset; any other error gives up.
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool _create_folder(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return !ec && std::filesystem::is_directory(dir, ec);
}

} // namespace

Config DEFAULT_CONFIG() {
    Config cfg = Config::object();
    cfg["api_id"] = "";
    cfg["api_hash"] = "";
    cfg["session_name"] = (BASE_DIR() / "sessions" / "orvex_session").string();
    cfg["group_id"] = "";
    cfg["csv_path"] = "";
    cfg["date_from"] = "";
    cfg["date_to"] = "";
    cfg["tp_target"] = "10";
    cfg["tz_offset"] = "0";
    return cfg;
}

Config load_config() {
    try {
        Config cfg = DEFAULT_CONFIG();
        std::ifstream in(_config_path(), std::ios::binary);
        if (!in) {
            return cfg;
        }
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (in.bad() || _nested_too_deep(text)) {
            return cfg;
        }
        Config file = Config::parse(text, nullptr, false);
        if (file.is_discarded() || !file.is_object()) {
            return cfg;
        }
        for (auto& [key, value] : file.items()) {
            // Keys unknown to the defaults are kept, and values may have any type; only tp_target
            // is checked afterwards.
            cfg[key] = value;
        }
        // The number 5 is rejected here, while the text "5" passes.
        if (!_is_tp_option(cfg["tp_target"])) {
            cfg["tp_target"] = "10";
        }
        return cfg;
    } catch (const std::exception&) {
        return DEFAULT_CONFIG();
    }
}

void save_config(const Config& cfg) {
    std::string data;
    try {
        // dump throws on text that is not valid UTF-8; the old file is still untouched then.
        data = cfg.dump(2);
    } catch (const nlohmann::json::exception&) {
        return;
    }
    // The file holds the API hash: it is written owner-only, and through a temporary file
    // renamed over the old one so that a crash or a full disk never leaves it truncated.
    const std::string target = _config_path().string();
    // The temporary file lies in the target's own folder, because rename cannot cross file
    // systems.
    std::string tmp = target + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        return;
    }
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && _write_all(fd, data) && ::fsync(fd) == 0;
    // close comes first in the expression, so the descriptor is released even after a failed
    // write.
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
    }
}

bool create_work_folders() {
    const auto sessions = BASE_DIR() / "sessions";
    // Noted before creation: a folder that already exists keeps its permissions.
    bool existed = std::filesystem::exists(sessions);
    bool ok = _create_folder(sessions);
    if (ok && !existed) {
        // The Telegram session inside grants access to the account.
        std::error_code ec;
        std::filesystem::permissions(sessions, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    }
    // The second folder is attempted even when the first one failed.
    return _create_folder(BASE_DIR() / "orvex_backtests") && ok;
}

} // namespace orvex::app
