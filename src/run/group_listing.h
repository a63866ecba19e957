#pragma once

#include "run/run_listener.h"
#include "run/session_hub.h"
#include "settings/program_folder.h"
#include "settings/run_settings.h"

#include <stop_token>
#include <string>
#include <vector>

namespace orvex::run {

// The Telegram client's settings of a run's settings, with the library in paths.
ClientSettings client_settings(const settings::RunSettings& s, const settings::Paths& paths);

// The listing's heading: the title between two frame lines.
std::vector<LogLine> group_list_heading();

// The lines that follow the listing's heading: one per group or channel, sorted by case-folded
// name, then the closing frame line and the count line.
std::vector<LogLine> group_list_lines(const std::vector<Dialog>& dialogs);

// The listing's main task: connect (signing in when needed), write the group list, disconnect.
// A stop request ends its waits for Telegram. Throws on failure, after disconnecting as far as
// possible.
void _async_list_groups(SessionHub& hub, const ClientSettings& client, RunListener& ui,
                        std::stop_token stop);

// The body of the listing's worker: runs the listing and writes "Error: " and the failure text
// when it fails, or one line when a stop request cancelled it.
void _run_list_groups(SessionHub& hub, const ClientSettings& client, RunListener& ui,
                      std::stop_token stop) noexcept;

} // namespace orvex::run
