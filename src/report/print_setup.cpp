#include "report/print_setup.h"

#include "report/styles.h"

namespace orvex::report::detail {

void print_wide(lxw_worksheet* sheet, int header_rows) {
    worksheet_set_landscape(sheet);
    // A height of 0 lets the pages run on downwards.
    worksheet_fit_to_pages(sheet, 1, 0);
    check(worksheet_repeat_rows(sheet, 0, static_cast<lxw_row_t>(header_rows - 1)));
}

void print_one_page(lxw_worksheet* sheet) {
    worksheet_set_landscape(sheet);
    worksheet_fit_to_pages(sheet, 1, 1);
}

} // namespace orvex::report::detail
