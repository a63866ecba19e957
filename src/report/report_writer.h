#pragma once

#include "report/report_input.h"

#include <optional>
#include <string>

namespace orvex::report {

inline constexpr const char* LOCKED = "locked";

struct WriterOptions {
    // Behave as if the workbook writer could not be set up, which takes the CSV fallback.
    bool writer_unavailable = false;
};

// The writer behind _save_excel, with the options tests use to reach its rarer paths.
std::optional<std::string> _write_report(const ReportInput& input, const WriterOptions& options);

} // namespace orvex::report
