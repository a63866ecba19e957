#pragma once

#include "base/time_zone.h"
#include "engine/trade_options.h"
#include "settings/config.h"
#include "settings/export_zone.h"
#include "settings/program_folder.h"
#include "settings/sources.h"
#include "signal/recognition.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvex::settings {

// The settings of one backtest run, read once from the settings record.
struct RunSettings {
    std::int64_t api_id = 0;
    std::string api_hash;
    std::filesystem::path session_path;
    // The session_name of the record when it named the session of the program folder's earlier
    // place (see session_place).
    std::optional<std::filesystem::path> session_moved_from;
    std::int64_t group_id = 0;
    int tp_target = 10;
    std::optional<std::chrono::year_month_day> date_from, date_to;
    // Hours added to the price files' times; 0 when the record holds no number.
    double tz_offset = 0.0;
    // The IANA zone the price files' clock shows ("Europe/Athens"), in place of tz_offset; empty
    // for none.
    std::string tz_name{};
    // Costs, break-even, partial closes, trailing stop and sizing; an absent key is off.
    engine::TradeOptions trade;
    Sources sources;
    // Price units per pip, where a message gives a distance in pips.
    double pip_size = signal::DEFAULT_PIP_SIZE;
    signal::Recognition recognition = signal::Recognition::Standard;
    // The zone of a chat export's local times; absent: they are read as UTC.
    std::optional<ExportZone> export_zone;
    // Signals of posts forwarded from elsewhere are left out instead of counted as the chat's own.
    bool skip_forwarded = false;
    // Instructions in replies to a signal (move the stop, close, cancel) manage its trade.
    bool follow_ups = false;
};

// The zone of the price files' clock: tz_name, else tz_offset as fixed hours.
base::TimeZone price_zone(const RunSettings& s);

// One end of the analysis period as entered: its date, or none for an open end. not_a_date
// marks an entry that holds text but no date, which a Start check names; text is the entry as
// typed, for that check's line.
struct PeriodEnd {
    std::optional<std::chrono::year_month_day> date;
    bool not_a_date = false;
    std::string text;
};

struct Period {
    PeriodEnd from, to;
};

// The settings read from a record and what is wrong with them.
struct RunSettingsCheck {
    RunSettings settings;
    // The checks of the Start button, in order; empty when the run may start.
    std::vector<std::string> errors;
    // The settings keys of the fields that the errors name, in the order of the errors, each
    // once ("api_id", "date_from", "price_folder", ...).
    std::vector<std::string> error_keys;
};

// Reads cfg; a missing session_name means the session store in paths. With chat export files
// chosen, the credentials and the Group ID are not checked, and the files are. The trade options
// come from the keys "spread", "commission", "be_after", "be_offset", "partials", "trail",
// "risk_pct" and "balance", and their errors follow the others; then "recognition" (absent:
// standard) and "pip_size" (absent: 1.0). The period comes from the texts "date_from" and
// "date_to"; the export's zone from "export_tz" (checked with chat exports chosen), the skipping
// of forwarded posts from "skip_forwarded", the instructions in replies from "follow_ups".
RunSettingsCheck read_run_settings(const Config& cfg, const Paths& paths);
// The same with the period given as dates (the window's date fields); cfg's date texts are not
// read.
RunSettingsCheck read_run_settings(const Config& cfg, const Period& period, const Paths& paths);

// The period of the texts "date_from" and "date_to"; a blank or missing text is an open end.
Period read_period(const Config& cfg);

// Where the Telegram session of a session_name lives.
struct SessionPlace {
    std::filesystem::path path;
    // session_name itself when it was taken as the old place of a moved program folder.
    std::optional<std::filesystem::path> moved_from;
};

// The session store of a session_name: the program folder's own when it is empty; relative to
// the program folder when relative; as written when absolute, except that an absolute one
// outside the program folder that does not exist, while sessions/orvex_session does in it,
// names the session of the folder's earlier place, and the program folder's is taken.
SessionPlace session_place(const std::string& session_name, const Paths& paths);

// A Group ID written in decimal with an optional sign, or nothing.
std::optional<std::int64_t> parse_group_id(const std::string& text);

// True when api_id is a number written in decimal digits and api_hash has at least 10 bytes:
// the check before a group listing starts.
bool credentials_look_valid(const Config& cfg);

} // namespace orvex::settings
