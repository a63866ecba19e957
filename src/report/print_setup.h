#pragma once

#include <xlsxwriter.h>

namespace orvex::report::detail {

// Prints landscape and one page wide, with the sheet's top header_rows rows on every page.
void print_wide(lxw_worksheet* sheet, int header_rows);

// Prints landscape on a single page.
void print_one_page(lxw_worksheet* sheet);

} // namespace orvex::report::detail
