#include "report/save_excel.h"

#include "report/csv_fallback.h"
#include "report/dashboard.h"
#include "report/equity_sheet.h"
#include "report/monthly_sheet.h"
#include "report/report_error.h"
#include "report/report_writer.h"
#include "report/sheet_parts.h"
#include "report/styles.h"
#include "report/trades_sheet.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>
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
// file systems: ".~<report>.<process id>.<8 hex digits>.tmp".
std::string _temp_prefix(const std::filesystem::path& target) {
    return ".~" + target.filename().string() + ".";
}

std::string _temp_name(const std::string& path) {
    const std::filesystem::path target(path);
    std::random_device random;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%d.%08x.tmp", static_cast<int>(::getpid()), random());
    return (target.parent_path() / (_temp_prefix(target) + suffix)).string();
}

// Removes the temporary files of this report that a process killed while writing left
// behind; those of a process still running are its own business.
void _remove_stale_temps(const std::string& path) {
    const std::filesystem::path target(path);
    const std::string prefix = _temp_prefix(target);
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix)) {
            continue;
        }
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        int pid = 0;
        const auto [end, parsed] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        const bool ours = parsed == std::errc() && pid > 0 &&
                          std::string_view(end, rest.data() + rest.size()).size() == 13 &&
                          rest.ends_with(".tmp");
        if (ours && ::kill(pid, 0) != 0 && errno == ESRCH) {
            std::filesystem::remove(entry.path(), error);
        }
    }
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

WriteOutcome _write_workbook(lxw_workbook* workbook, const StreamedSheets& rows,
                             const std::string& temp, const std::string& path) {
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
    _remove_stale_temps(input.path);
    const std::string temp = _temp_name(input.path);
    lxw_workbook_options workbook_options{};
    lxw_workbook* workbook =
        options.writer_unavailable ? nullptr : workbook_new_opt(temp.c_str(), &workbook_options);
    if (workbook == nullptr) {
        _write_csv(input.results, input.path);
        return std::nullopt;
    }
    StreamedSheets rows;
    try {
        FormatCache formats(workbook);
        _build_dashboard(workbook, formats, input);
        rows[2] = _build_trades(workbook, formats, input);
        rows[3] = _build_equity(workbook, formats, input);
        _build_monthly(workbook, formats, input);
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
                                       double deleted_pct) {
    const ReportInput input{results, stats,     path,          group_name,    tp_target,  date_from,
                            date_to, tz_offset, total_fetched, deleted_count, deleted_pct};
    return _write_report(input, WriterOptions{});
}

} // namespace orvex::report
