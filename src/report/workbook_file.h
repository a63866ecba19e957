#pragma once

#include "base/replacement_file.h"
#include "report/report_request.h"
#include "report/sheet_rows.h"

#include <xlsxwriter.h>

#include <filesystem>
#include <functional>

namespace orvex::report::detail {

// Closes the workbook into the replacement's temporary file, puts the streamed rows into their
// sheets and replaces path with it under path's lock, telling waiting when it has to wait for
// another writer. A target the system refuses for lack of permission is Locked.
SaveStatus write_workbook(lxw_workbook* workbook, const StreamedSheets& rows,
                          base::ReplacementFile& file, const std::filesystem::path& path,
                          const std::function<void()>& waiting = {});

} // namespace orvex::report::detail
