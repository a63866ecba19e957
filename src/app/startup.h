#pragma once

#include "settings/config.h"
#include "settings/program_folder.h"

namespace orvex::app {

using settings::Config;

// True when a settings value counts as set: JSON true, a non-zero number, a non-empty text,
// a non-empty list or object.
bool is_truthy(const Config& value);

// Shows the legal notices unless `cfg` records their acceptance. On acceptance it stores
// disclaimer_accepted true in `cfg` and saves it in paths; returns false when the user declined,
// in which case nothing is written.
bool accept_notices(const settings::Paths& paths, Config& cfg);

} // namespace orvex::app
