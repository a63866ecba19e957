#pragma once

#include "report/sheet_rows.h"
#include "report/styles.h"

#include <xlsxwriter.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvex::report::detail {

// The look the tables of the Trades, Equity and Monthly sheets share.
inline constexpr Color BANNER_FILL = 0x0A0800;
inline constexpr Color HEADER_SIDE = 0x333333;
inline constexpr Color CELL_SIDE = 0x2A2A2A;
inline constexpr Color CELL_RULE = 0x1E1E1E;

// The banner row above a table: gold on near-black over a medium gold rule.
CellStyle banner_style();

// A column header cell: gold captions between medium gold rules.
CellStyle header_style();

// The edges of a data cell: gold-dim at the table's outer sides, thin rules between the rows and
// a medium gold rule under the closing row.
void table_cell_edges(CellStyle& style, bool first_col, bool last_col, bool closing);

struct TableColumn {
    const char* header;
    double width;
};

// A new sheet without grid lines, its two header rows frozen and printed on every page, one
// page wide; throws ReportError when the workbook refuses it.
lxw_worksheet* add_table_worksheet(lxw_workbook* workbook, const char* name);

// Adds a sheet that holds one table: the banner over all columns in row 1, the column headers
// in row 2, grid lines hidden, the two rows frozen and repeated on every printed page, printed
// landscape and one page wide.
lxw_worksheet* table_sheet(lxw_workbook* workbook, FormatCache& formats, const char* name,
                           const std::string& banner, std::span<const TableColumn> columns);

// One sheet's share of a table that goes on over further sheets: the records first to
// first + count - 1, in rows 3 on.
struct TablePart {
    lxw_worksheet* sheet = nullptr;
    std::size_t first = 0;
    std::size_t count = 0;
};

// The sheet's number as StreamedSheets takes it.
int sheet_number(const lxw_worksheet* sheet);

// name cut on a character boundary to at most chars characters, by default what a sheet name
// may hold.
std::string fit_sheet_name(std::string name, std::size_t chars = LXW_SHEETNAME_MAX);

// Adds the sheets of a table of `records` records, each one of add_table_worksheet: the sheet
// name, and while the records pass what a sheet holds under its two header rows and the
// rows_below rows it writes under its table, the next sheets "name (2)", "name (3)", ... .
// There is one sheet also without records. dress gives each sheet its banner, its column
// headers and whatever belongs to its part.
std::vector<TablePart> table_parts(lxw_workbook* workbook, const StreamedSheets& streamed,
                                   const std::string& name, std::size_t records,
                                   std::size_t rows_below,
                                   const std::function<void(const TablePart&)>& dress);

// table_parts with the banner and the column headers of table_sheet on every sheet.
std::vector<TablePart> table_sheets(lxw_workbook* workbook, FormatCache& formats,
                                    const StreamedSheets& streamed, const char* name,
                                    const std::string& banner, std::span<const TableColumn> columns,
                                    std::size_t records);

// The line that stands in row 3 instead of a table and its charts.
void no_decided_trades(lxw_worksheet* sheet, FormatCache& formats, int columns);

// A chart in the report's dark palette: titled, no legend, light axis texts, dim grid lines.
lxw_chart* dark_chart(lxw_workbook* workbook, std::uint8_t type, const std::string& title,
                      const std::string& x_name, const std::string& y_name);

// Where a chart goes and how much it is enlarged over the default size.
struct ChartPlace {
    lxw_row_t row;
    lxw_col_t col;
    double x_scale, y_scale;
};

// Inserts a dark column chart of one series, its bars gold and those of a loss red: categories
// and values are cell ranges, profits the values they hold.
void insert_profit_columns(lxw_workbook* workbook, lxw_worksheet* sheet, const std::string& title,
                           const std::string& x_name, const std::string& y_name,
                           const std::string& categories, const std::string& values,
                           std::span<const double> profits, ChartPlace place);

// The streamed rows of one part of a table, one a record from row 3 on, in looks that depend on
// the record's kind; the part's last row closes the table with its rule.
class TableRows : public SheetRows {
public:
    // style gives the look of a column's cell in a row of a kind, closing or not.
    TableRows(FormatCache& formats, const TablePart& part, int kinds, int columns,
              const std::function<CellStyle(int kind, int col, bool closing)>& style);

    bool next(std::string& out) override;
    std::string last_cell() const override;
    std::size_t first_row() const override { return 3; }
    std::size_t chunks() const override;
    void chunk(std::size_t index, std::string& out) const override;

protected:
    // Writes the record at index (of the whole table); styles holds the style index of each of
    // its cells.
    virtual void row(RowXml& xml, std::size_t index, const int* styles) const = 0;
    // The kind of the record at index.
    virtual int kind(std::size_t index) const = 0;

private:
    // The rows of the records from `from` to `to`.
    void write(std::size_t from, std::size_t to, std::string& out) const;

    std::size_t first_;
    std::size_t end_;
    int kinds_;
    int columns_;
    std::vector<int> styles_;
    std::size_t next_;
};

// Number formats of the tables' cells.
inline constexpr const char* PERCENT = "0.0%";
inline constexpr const char* SIGNED = "+0.00;-0.00;0.00";
inline constexpr const char* FIXED = "0.00";

// How a row of a small table looks: plain, a total (bold on the header fill, its plain texts
// gold; ruled: between medium gold rules) or all in one colour.
struct RowLook {
    bool total = false;
    bool ruled = false;
    std::optional<Color> only;
};

// The columns of one table on its sheet, 0-based.
struct TableSpan {
    lxw_col_t first = 0;
    std::size_t count = 0;
};

// Writes one row of a small table cell by cell, from the table's first column: centred Arial 9
// between thin rules, gold-dim lines at the table's outer sides.
class RowWriter {
public:
    RowWriter(lxw_worksheet* sheet, FormatCache& formats, lxw_row_t row, TableSpan table,
              RowLook look = {})
        : sheet_(sheet), formats_(formats), row_(row), table_(table), look_(look),
          col_(table.first) {}

    void text(const std::string& value, Color color = C_WHITE);
    // A value that is not a finite number leaves the cell blank, with its look.
    void number(double value, const char* num_format = nullptr, Color color = C_WHITE);
    // Green above 0, red below.
    void signed_number(double value);
    // "--" when absent, "∞" when infinite.
    void optional_number(std::optional<double> value);

private:
    lxw_format* cell_format(Color color, const char* num_format);

    lxw_worksheet* sheet_;
    FormatCache& formats_;
    lxw_row_t row_;
    TableSpan table_;
    RowLook look_;
    lxw_col_t col_;
};

// The cell range of rows first to last (1-based) of one column letter, as a chart reads it.
std::string cell_range(const char* sheet, char col, std::size_t first, std::size_t last);

} // namespace orvex::report::detail
