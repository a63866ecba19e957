#pragma once

#include "settings/program_folder.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string_view>

namespace orvex::settings {

// The settings record: keys in a fixed order, values mostly texts.
using Config = nlohmann::ordered_json;

// The only valid values of tp_target, in the order the selector offers them.
inline constexpr std::array<std::string_view, 10> TP_TARGET_OPTIONS = {"1", "2", "3", "4", "5",
                                                                       "6", "7", "8", "9", "10"};

// A fresh copy of the nine default entries; session_name points into the program folder.
Config DEFAULT_CONFIG(const Paths& paths);

// The settings from the settings file laid over the defaults; the defaults on any problem. A
// settings file that others may read is made owner-only.
Config load_config(const Paths& paths);

// Writes the settings file (owner-only, replaced atomically, under the file's lock); failures
// are silent.
void save_config(const Paths& paths, const Config& cfg);

// Creates the folders of the session stores (owner-only) and of the reports.
// Returns false when one of them could not be created.
bool create_work_folders(const Paths& paths);

} // namespace orvex::settings
