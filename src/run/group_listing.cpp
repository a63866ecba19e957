#include "run/group_listing.h"

#include "app/config/base_dir.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace orvex::run {

namespace {

const std::string FRAME_LINE = "  +" + std::string(66, '-') + "+";
constexpr std::size_t ID_WIDTH = 22;

bool _all_digits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string _text_value(const Config& cfg, const char* key) {
    const auto it = cfg.find(key);
    return it != cfg.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Full Unicode case folding, so that names compare without regard to case.
std::string _folded(const std::string& name) {
    std::string out;
    icu::UnicodeString::fromUTF8(name).foldCase().toUTF8String(out);
    return out;
}

} // namespace

ClientSettings client_settings(const Config& cfg) {
    const std::string api_id = _text_value(cfg, "api_id");
    ClientSettings s;
    const auto [end, ec] = std::from_chars(api_id.data(), api_id.data() + api_id.size(), s.api_id);
    if (!_all_digits(api_id) || ec != std::errc() || end != api_id.data() + api_id.size()) {
        throw TelegramError("API ID is missing or not a number.");
    }
    s.api_hash = _text_value(cfg, "api_hash");
    const std::string session = _text_value(cfg, "session_name");
    s.session_path = session.empty() ? app::BASE_DIR() / "sessions" / "orvex_session"
                                     : std::filesystem::path(session);
    s.library_path = app::BASE_DIR() / "libtdjson.so";
    return s;
}

bool credentials_look_valid(const Config& cfg) {
    return _all_digits(_text_value(cfg, "api_id")) && _text_value(cfg, "api_hash").size() >= 10;
}

std::vector<LogLine> group_list_lines(const std::vector<Dialog>& dialogs) {
    struct Row {
        std::string key;
        const Dialog* dialog;
        std::string name;
    };
    std::vector<Row> rows;
    for (const Dialog& d : dialogs) {
        if (d.kind == EntityKind::Other) {
            continue;
        }
        std::string name = d.name.empty() ? "?" : d.name;
        rows.push_back(Row{_folded(name), &d, std::move(name)});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.key < b.key; });
    std::vector<LogLine> lines;
    for (const Row& row : rows) {
        if (row.dialog->entity_id == 0) {
            continue;
        }
        const bool broadcast = row.dialog->kind == EntityKind::BroadcastChannel;
        std::string id = std::to_string(row.dialog->entity_id);
        if (row.dialog->kind != EntityKind::BasicGroup) {
            id = "-100" + id;
        }
        if (id.size() < ID_WIDTH) {
            id.resize(ID_WIDTH, ' ');
        }
        lines.push_back({"  |  " + std::string(broadcast ? "CHANNEL " : "GROUP  ") + "  ID: " + id +
                             "[" + row.name + "]",
                         "info"});
    }
    const std::size_t count = lines.size();
    lines.push_back({FRAME_LINE, "dim"});
    lines.push_back(
        {"  " + std::to_string(count) + " entries found. Paste the ID into the 'Group' tab.",
         "warn"});
    return lines;
}

void _async_list_groups(SessionHub& hub, const Config& cfg, RunListener& ui) {
    const auto lease = hub.acquire(client_settings(cfg));
    try {
        const CallScope scope({}, [&ui](const std::string& line) { ui.log(line, "warn"); });
        lease->open(ui);
        ui.log("\n" + FRAME_LINE, "dim");
        ui.log("  |  YOUR TELEGRAM GROUPS & CHANNELS", "header");
        ui.log(FRAME_LINE, "dim");
        for (const LogLine& line : group_list_lines(lease->client().list_dialogs())) {
            ui.log(line.text, line.tag);
        }
    } catch (...) {
        try {
            lease->release();
        } catch (const std::exception&) {
            // The first failure is the one the user needs to see.
        }
        throw;
    }
    lease->release();
}

void _run_list_groups(SessionHub& hub, const Config& cfg, RunListener& ui) {
    try {
        _async_list_groups(hub, cfg, ui);
    } catch (const std::exception& e) {
        ui.log(std::string("Error: ") + e.what(), "loss");
    } catch (...) {
        ui.log("Error: unknown failure", "loss");
    }
    ui.finished();
}

} // namespace orvex::run
