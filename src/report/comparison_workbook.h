#pragma once

#include "report/channel_ranking.h"
#include "report/report_error.h"
#include "report/report_request.h"

namespace orvex::report {

// Writes the comparison workbook: the "Comparison" sheet with the ranking table, a bar chart of
// the expectancy per channel and the channels' equity curves in one line chart, then each
// channel's trades on a sheet of its own, then the curves' figures on the "Equity curves" sheet
// (each channel's account from 0, in close order). A failure while building the sheets throws
// ReportError.
SaveResult save_comparison(const ComparisonRequest& request);

} // namespace orvex::report
