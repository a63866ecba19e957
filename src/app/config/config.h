#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <string_view>

namespace orvex::app {

// The settings record: keys in a fixed order, values mostly texts.
using Config = nlohmann::ordered_json;

// Name of the settings file in the program folder.
inline constexpr std::string_view CONFIG_FILE = "orvex_config.json";

// The only valid values of tp_target, in the order the selector offers them.
inline constexpr std::array<std::string_view, 10> TP_TARGET_OPTIONS = {"1", "2", "3", "4", "5",
                                                                       "6", "7", "8", "9", "10"};

// A fresh copy of the nine default entries; session_name points into the program folder.
Config DEFAULT_CONFIG();

// The settings from the settings file laid over the defaults; the defaults on any problem.
Config load_config();

// Writes the settings file (owner-only, replaced atomically); failures are silent.
void save_config(const Config& cfg);

// Creates the folders "sessions" (owner-only) and "orvex_backtests" in the program folder.
// Returns false when one of them could not be created.
bool create_work_folders();

} // namespace orvex::app
