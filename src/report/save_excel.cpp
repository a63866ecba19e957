#include "report/save_excel.h"

#include "report/csv_fallback.h"
#include "report/dashboard.h"
#include "report/report_error.h"
#include "report/report_writer.h"
#include "report/sheet_parts.h"
#include "report/styles.h"
#include "report/trades_sheet.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <unistd.h>
#include <utility>

namespace orvex::report {

namespace {

enum class WriteOutcome { Saved, Refused, Failed };

WriteOutcome _from_errno(int error) {
    return error == EACCES || error == EPERM ? WriteOutcome::Refused : WriteOutcome::Failed;
}

// The workbook is written under a hidden name in the report's own folder and renamed at the
// end, so the report's name never holds a half-written file and the rename cannot cross
// file systems.
std::string _temp_name(const std::string& path) {
    const std::filesystem::path target(path);
    std::random_device random;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", random());
    return (target.parent_path() / (".~" + target.filename().string() + "." + suffix + ".tmp"))
        .string();
}

// Creates the temporary file; libxlsxwriter then truncates and writes it on close.
WriteOutcome _create_temp(const std::string& temp) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return _from_errno(errno);
    }
    ::close(fd);
    return WriteOutcome::Saved;
}

// An existing report that may not be written (write-protected, or held by a program that
// locks it) refuses the save, as writing over it in place would.
WriteOutcome _check_target(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return WriteOutcome::Saved;
    }
    return errno == ENOENT ? WriteOutcome::Saved : _from_errno(errno);
}

WriteOutcome _write_workbook(lxw_workbook* workbook, TradeRows& rows, const std::string& temp,
                             const std::string& path) {
    if (const WriteOutcome created = _create_temp(temp); created != WriteOutcome::Saved) {
        lxw_workbook_free(workbook);
        return created;
    }
    WriteOutcome outcome = WriteOutcome::Failed;
    if (workbook_close(workbook) == LXW_NO_ERROR && _finish_sheet_parts(temp, rows)) {
        outcome = _check_target(path);
        if (outcome == WriteOutcome::Saved && std::rename(temp.c_str(), path.c_str()) != 0) {
            outcome = _from_errno(errno);
        }
    }
    if (outcome != WriteOutcome::Saved) {
        std::remove(temp.c_str());
    }
    return outcome;
}

} // namespace

std::optional<std::string> _write_report(const ReportInput& input, const WriterOptions& options) {
    const std::string temp = _temp_name(input.path);
    lxw_workbook_options workbook_options{};
    lxw_workbook* workbook =
        options.writer_unavailable ? nullptr : workbook_new_opt(temp.c_str(), &workbook_options);
    if (workbook == nullptr) {
        _write_csv(input.results, input.path);
        return std::nullopt;
    }
    TradeRows rows;
    try {
        FormatCache formats(workbook);
        _build_dashboard(workbook, formats, input);
        rows = _build_trades(workbook, formats, input);
    } catch (...) {
        lxw_workbook_free(workbook);
        throw;
    }
    switch (_write_workbook(workbook, rows, temp, input.path)) {
    case WriteOutcome::Saved:
        return input.path;
    case WriteOutcome::Refused:
        return std::string(LOCKED);
    case WriteOutcome::Failed:
        break;
    }
    return std::nullopt;
}

std::optional<std::string> _save_excel(const std::vector<engine::TradeResult>& results,
                                       const engine::Stats& stats, const std::string& path,
                                       const std::string& group_name, const std::string& tp_target,
                                       std::optional<std::chrono::year_month_day> date_from,
                                       std::optional<std::chrono::year_month_day> date_to,
                                       double tz_offset, long total_fetched, long deleted_count,
                                       double deleted_pct, const engine::TradeOptions& trade) {
    const ReportInput input{results,       stats,         path,        group_name,
                            tp_target,     date_from,     date_to,     tz_offset,
                            total_fetched, deleted_count, deleted_pct, trade};
    return _write_report(input, WriterOptions{});
}

} // namespace orvex::report
