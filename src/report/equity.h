#pragma once

#include "engine/equity_path.h"

namespace orvex::report {

// The account's equity path, as the Equity sheet, the comparison and the window show it.
using engine::equity_rows;
using engine::EquityRow;

} // namespace orvex::report
