#pragma once

#include "settings/run_settings.h"

#include <string>

namespace orvex::run {

// The mark that a workbook's file name carries, before ".xlsx", for the options beyond the
// specified settings that are in force, so that runs with different settings keep their own
// files: "_BE1_P50-50_S0.3". Empty with every such option at its default, so that the name stays
// the specified one.
std::string settings_suffix(const settings::RunSettings& settings);

} // namespace orvex::run
