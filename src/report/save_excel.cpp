/*
 * Builds the workbook sheet by sheet, with the rows of the large tables set aside in
 * StreamedSheets, then writes it to a temporary file, adds those rows and puts the file in the
 * report's place. The workbook is a raw pointer that has to be released exactly once: _save_excel
 * frees it when building throws, and from then on write_workbook owns it, through workbook_close
 * or lxw_workbook_free.
 */
#include "report/save_excel.h"

#include "base/file_lock.h"
#include "report/analysis_sheets.h"
#include "report/claims_sheet.h"
#include "report/csv_fallback.h"
#include "report/dashboard.h"
#include "report/equity_sheet.h"
#include "report/messages_sheet.h"
#include "report/monthly_sheet.h"
#include "report/sheet_parts.h"
#include "report/styles.h"
#include "report/trades_sheet.h"
#include "report/workbook_file.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orvex::report {

using namespace detail;

namespace {

// Only the two permission errors count as Locked; others, such as a full disk, are Failed.
SaveStatus from_error(std::error_code error) {
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted
               ? SaveStatus::Locked
               : SaveStatus::Failed;
}

// An existing report that may not be written (write-protected, or held by a program that
// locks it) refuses the save, as writing over it in place would.
std::error_code check_target(const std::filesystem::path& path) {
    // Without O_CREAT and O_TRUNC the open only tests for write access and leaves the report as it
    // was.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    // No report there yet is no obstacle.
    return errno == ENOENT ? std::error_code() : std::error_code(errno, std::generic_category());
}

} // namespace

// The workbook goes to the replacement's temporary file, which is created first so that
// libxlsxwriter only truncates and writes it on close.
SaveStatus detail::write_workbook(lxw_workbook* workbook, const StreamedSheets& rows,
                                  base::ReplacementFile& file, const std::filesystem::path& path,
                                  const std::function<void()>& waiting) {
    using std::filesystem::perms;
    constexpr perms mode = perms::owner_read | perms::owner_write | perms::group_read |
                           perms::group_write | perms::others_read | perms::others_write;
    if (const std::error_code created = file.create(mode)) {
        // workbook_close, which would release the workbook, is not reached on this path.
        lxw_workbook_free(workbook);
        return from_error(created);
    }
    // Closing comes first, since finish_sheet_parts opens the finished file as a zip archive. A
    // failed close skips it.
    if (workbook_close(workbook) != LXW_NO_ERROR ||
        !finish_sheet_parts(file.path().string(), rows)) {
        return SaveStatus::Failed;
    }
    // Taken only after the slow work, so another run waits just for the check and the replacement.
    // It is held until the function returns.
    const base::FileLock lock(path, waiting);
    std::error_code error = check_target(path);
    if (!error) {
        error = file.commit();
    }
    return error ? from_error(error) : SaveStatus::Saved;
}

SaveResult _save_excel(const ReportRequest& request, const WriterOptions& options) {
    base::ReplacementFile file(request.path);
    lxw_workbook_options workbook_options{};
    const std::string temp = file.path().string();
    lxw_workbook* workbook =
        options.writer_unavailable ? nullptr : workbook_new_opt(temp.c_str(), &workbook_options);
    // There is no workbook to free here, and the result names the CSV file instead of the
    // requested path.
    if (workbook == nullptr) {
        const std::string csv = csv_path(request.path.string());
        write_csv(request.results, request.path.string());
        return {SaveStatus::SavedAsCsv, csv};
    }
    // Declared outside the try block because write_workbook still needs the rows after the sheets
    // are built.
    StreamedSheets rows(options.sheet_rows);
    try {
        FormatCache formats(workbook);
        // The order of these calls is the order of the tabs.
        build_dashboard(workbook, formats, request);
        build_trades(workbook, formats, request, rows);
        build_equity(workbook, formats, request, rows);
        build_monthly(workbook, formats, request);
        build_messages(workbook, formats, request, rows);
        build_tp_levels(workbook, formats, request);
        build_hours(workbook, formats, request);
        if (!request.claims.empty()) {
            build_claims(workbook, formats, request, rows);
        }
    } catch (...) {
        lxw_workbook_free(workbook);
        throw;
    }
    const auto waiting = [&options] {
        // Calling an empty std::function would throw, and on_wait is optional.
        if (options.on_wait) {
            options.on_wait(std::string(WAITING_FOR_REPORT));
        }
    };
    return {write_workbook(workbook, rows, file, request.path, waiting), request.path};
}

} // namespace orvex::report
