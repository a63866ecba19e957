/*
 * Lists the account's Telegram groups and channels as log lines whose ids can be pasted into the
 * settings. The worker body calls the listing task and turns whatever it throws into a log line.
 * The task takes a lease on the shared session, opens it, logs the heading, has the fetched
 * dialogs formatted as rows, and releases the lease whether or not this succeeded. Formatting is
 * kept apart from the session, so the line builders need only the dialogs.
 */
#include "run/group_listing.h"

#include "run/run_lines.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <utility>

namespace orvex::run {

namespace {

// Ids are padded to this many characters so that the names after them line up: "-1001234567890"
// has 14 and gets 8 spaces.
constexpr std::size_t ID_WIDTH = 22;

// Full Unicode case folding, so that names compare without regard to case.
std::string folded(const std::string& name) {
    std::string out;
    icu::UnicodeString::fromUTF8(name).foldCase().toUTF8String(out);
    return out;
}

// The static string is built on the first call and lives on, so the returned reference stays
// valid.
const std::string& frame_line() {
    static const std::string line = "  +" + std::string(66, '-') + "+";
    return line;
}

} // namespace

ClientSettings client_settings(const settings::RunSettings& s, const settings::Paths& paths) {
    ClientSettings out;
    out.session_path = s.session_path;
    out.session_moved_from = s.session_moved_from;
    out.api_id = s.api_id;
    out.api_hash = s.api_hash;
    out.library_path = paths.tdjson;
    return out;
}

std::vector<LogLine> group_list_heading() {
    return {{"\n" + frame_line(), Tag::Dim},
            {"  |  YOUR TELEGRAM GROUPS & CHANNELS", Tag::Header},
            {frame_line(), Tag::Dim}};
}

std::vector<LogLine> group_list_lines(const std::vector<Dialog>& dialogs) {
    struct Row {
        std::string key;
        // Points into the caller's vector, which must outlive the rows.
        const Dialog* dialog;
        std::string name;
    };
    std::vector<Row> rows;
    for (const Dialog& d : dialogs) {
        if (d.kind == EntityKind::Other) {
            continue;
        }
        std::string name = d.name.empty() ? "?" : d.name;
        // Braced initialisers run from left to right, so the key is folded before the name is
        // moved away. An unnamed dialog sorts and shows as "?".
        rows.push_back(Row{folded(name), &d, std::move(name)});
    }
    // Stable, so names that differ only in case keep the order in which the dialogs came.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.key < b.key; });
    std::vector<LogLine> lines;
    for (const Row& row : rows) {
        // An id of 0 gives the user nothing to paste; such a row is left out of the count too.
        if (row.dialog->entity_id == 0) {
            continue;
        }
        const bool broadcast = row.dialog->kind == EntityKind::BroadcastChannel;
        std::string id = std::to_string(row.dialog->entity_id);
        // Channels and supergroups carry the -100 prefix, put on as text: 1234567890 becomes
        // -1001234567890. Basic groups keep the number as it is.
        if (row.dialog->kind != EntityKind::BasicGroup) {
            id.insert(0, "-100");
        }
        if (id.size() < ID_WIDTH) {
            id.resize(ID_WIDTH, ' ');
        }
        std::string text = broadcast ? "  |  CHANNEL   ID: " : "  |  GROUP    ID: ";
        text += id;
        text += '[';
        text += row.name;
        text += ']';
        lines.push_back({std::move(text), Tag::Info});
    }
    // Taken before the frame line is added, so that it counts only the entries.
    const std::size_t count = lines.size();
    lines.push_back({frame_line(), Tag::Dim});
    lines.push_back(
        {"  " + std::to_string(count) + " entries found. Paste the ID into the 'Group' tab.",
         Tag::Warn});
    return lines;
}

void _async_list_groups(SessionHub& hub, const ClientSettings& client, RunListener& ui,
                        std::stop_token stop) {
    if (const auto moved = lines::session_moved(client)) {
        ui.log_line(*moved);
    }
    // Acquired outside the try block: when this throws, there is no lease to release.
    const auto lease = hub.acquire(client);
    try {
        // A stop request ends the waits for Telegram, which say what they wait for.
        const CallScope scope = shown_waits(std::move(stop), ui);
        lease->open(ui);
        // Logged before the dialogs are fetched, so the heading stands alone when the fetch fails.
        ui.log_each(group_list_heading());
        ui.log_each(group_list_lines(lease->client().list_dialogs()));
    } catch (...) {
        try {
            lease->release();
        } catch (const std::exception&) {
            // The first failure is the one the user needs to see.
        }
        throw;
    }
    // Outside the try block, so a failure here reaches the caller and does not lead to a second
    // release.
    lease->release();
}

void _run_list_groups(SessionHub& hub, const ClientSettings& client, RunListener& ui,
                      std::stop_token stop) noexcept {
    // The function is noexcept, so an exception leaving it would end the program; even types
    // outside std::exception are therefore caught.
    try {
        _async_list_groups(hub, client, ui, std::move(stop));
    } catch (const Stopped&) {
        ui.log_line(lines::listing_cancelled());
    } catch (const std::exception& e) {
        ui.log_line(lines::error(e.what()));
    } catch (...) {
        ui.log_line(lines::error("unknown failure"));
    }
}

} // namespace orvex::run
