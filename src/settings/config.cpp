#include "settings/config.h"

#include "base/file_lock.h"
#include "base/replacement_file.h"

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace orvex::settings {

namespace {

bool is_tp_option(const Config& value) {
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
bool nested_too_deep(std::string_view json_text) {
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
            // The condition has already counted this bracket: 64 open levels pass, the 65th ends
            // here.
            return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The file holds the API hash: one that others may read (made by hand, or by an editor that
// ignores the mode) is made owner-only, as a save makes it. A link is left alone: its target
// is not the program's to change.
void tighten_mode(const std::filesystem::path& file) {
    using std::filesystem::perms;
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(file, ec);
    if (ec || !std::filesystem::is_regular_file(status) ||
        (status.permissions() & (perms::group_all | perms::others_all)) == perms::none) {
        return;
    }
    std::filesystem::permissions(file, perms::group_all | perms::others_all,
                                 std::filesystem::perm_options::remove, ec);
}

bool create_folder(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The folder may already exist, which create_directories does not treat as an error, so its
    // return value is not used.
    return !ec && std::filesystem::is_directory(dir, ec);
}

} // namespace

Config DEFAULT_CONFIG(const Paths& paths) {
    Config cfg = Config::object();
    cfg["api_id"] = "";
    cfg["api_hash"] = "";
    cfg["session_name"] = paths.session().string();
    cfg["group_id"] = "";
    cfg["csv_path"] = "";
    cfg["date_from"] = "";
    cfg["date_to"] = "";
    cfg["tp_target"] = "10";
    cfg["tz_offset"] = "0";
    return cfg;
}

Config load_config(const Paths& paths) {
    try {
        Config cfg = DEFAULT_CONFIG(paths);
        std::ifstream in(paths.settings_file, std::ios::binary);
        if (!in) {
            return cfg;
        }
        tighten_mode(paths.settings_file);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (in.bad() || nested_too_deep(text)) {
            return cfg;
        }
        Config file = Config::parse(text, nullptr, false);
        if (file.is_discarded() || !file.is_object()) {
            return cfg;
        }
        for (auto& [key, value] : file.items()) {
            cfg[key] = value;
        }
        if (!is_tp_option(cfg["tp_target"])) {
            cfg["tp_target"] = "10";
        }
        return cfg;
    } catch (const std::exception&) {
        return DEFAULT_CONFIG(paths);
    }
}

void save_config(const Paths& paths, const Config& cfg) {
    std::string data;
    try {
        data = cfg.dump(2);
    } catch (const nlohmann::json::exception&) {
        return;
    }
    // Two saves at once take turns; each writes the whole record it was given.
    const base::FileLock lock(paths.settings_file);
    // The file holds the API hash.
    base::replace_file(paths.settings_file, data,
                       std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

bool create_work_folders(const Paths& paths) {
    const auto& sessions = paths.sessions;
    // Asked before the folder is created, so that the permissions of a folder that was already
    // there are left alone.
    bool existed = std::filesystem::exists(sessions);
    bool ok = create_folder(sessions);
    if (ok && !existed) {
        // The Telegram session inside grants access to the account.
        std::error_code ec;
        std::filesystem::permissions(sessions, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    }
    return create_folder(paths.reports) && ok;
}

} // namespace orvex::settings
