#pragma once

#include "report/monthly.h"

class QTableView;
class QTableWidget;

namespace orvex::app {

// The monthly table of the results: a row per month, per year (with several years) and the
// total, each with its decided trades (BE included), counts, both win rates, net, profit factor,
// best and worst trade and the net of each side. Named "monthly".
QTableWidget* monthly_table_widget();

void fill_monthly(QTableWidget* table, const report::MonthlyTable& figures);

// The width that shows every column of the table without scrolling.
int full_width(const QTableView* table);

} // namespace orvex::app
