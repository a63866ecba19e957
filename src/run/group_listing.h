#pragma once

#include "run/run_listener.h"
#include "run/session_hub.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace orvex::run {

// The settings record of the main window.
using Config = nlohmann::ordered_json;

// The client settings of a Config: session_name, api_id as an integer, api_hash. Throws
// TelegramError when api_id is not a number.
ClientSettings client_settings(const Config& cfg);

// True when api_id is a non-empty run of decimal digits and api_hash has at least 10
// characters: the check before a group listing starts.
bool credentials_look_valid(const Config& cfg);

// The lines that follow the listing's heading: one per group or channel, sorted by case-folded
// name, then the closing frame line and the count line.
std::vector<LogLine> group_list_lines(const std::vector<Dialog>& dialogs);

// The listing's main task: connect (signing in when needed), write the group list, disconnect.
// Throws on failure, after disconnecting as far as possible.
void _async_list_groups(SessionHub& hub, const Config& cfg, RunListener& ui);

// The body of the listing thread: runs the listing, writes "Error: " and the failure text when
// it fails, and in every case ends with ui.finished().
void _run_list_groups(SessionHub& hub, const Config& cfg, RunListener& ui);

} // namespace orvex::run
