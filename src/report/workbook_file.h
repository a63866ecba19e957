#pragma once

#include "report/report_request.h"
#include "report/sheet_rows.h"
#include "settings/replacement_file.h"

#include <xlsxwriter.h>

#include <filesystem>

namespace orvex::report::detail {

// Closes the workbook into the replacement's temporary file, puts the streamed rows into their
// sheets and replaces path with it. A target the system refuses for lack of permission is Locked.
SaveStatus write_workbook(lxw_workbook* workbook, const StreamedSheets& rows,
                          settings::ReplacementFile& file, const std::filesystem::path& path);

} // namespace orvex::report::detail
