/*
 * Builds the report's tables and charts in the workbook writer, and turns long tables into sheet
 * XML beside it. table_parts splits the records over as many sheets as they need and has each
 * sheet dressed with its two header rows. A TableRows then covers one such part: its constructor
 * resolves every cell look to a style index through the FormatCache while the workbook is still
 * open, and its later calls only look those indexes up while appending XML. RowWriter and the
 * chart functions go through the writer itself, cell by cell or series by series.
 */
#include "report/table_look.h"

#include "report/print_setup.h"
#include "report/report_error.h"
#include "report/value_forms.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>
#include <vector>

namespace orvex::report::detail {

CellStyle banner_style() {
    CellStyle style = cell(_font(C_GOLD, true, 11.0), _fill(BANNER_FILL), _aln(HAlign::Center));
    style.bottom = _side(C_GOLD, EdgeStyle::Medium);
    return style;
}

CellStyle header_style() {
    CellStyle style = cell(_font(C_GOLD, true, 9.0), _fill(C_BG_COL_HDR), _aln(HAlign::Center));
    style.top = _side(C_GOLD, EdgeStyle::Medium);
    style.bottom = _side(C_GOLD, EdgeStyle::Medium);
    style.left = _side(HEADER_SIDE);
    style.right = _side(HEADER_SIDE);
    return style;
}

// Overwrites all four edges and leaves font, fill, alignment and number format as the caller set
// them.
void table_cell_edges(CellStyle& style, bool first_col, bool last_col, bool closing) {
    style.left = _side(first_col ? C_GOLD_DIM : CELL_SIDE);
    style.right = _side(last_col ? C_GOLD_DIM : CELL_SIDE);
    style.top = _side(CELL_RULE);
    style.bottom = closing ? _side(C_GOLD, EdgeStyle::Medium) : _side(CELL_RULE);
}

lxw_worksheet* add_table_worksheet(lxw_workbook* workbook, const char* name) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, name);
    // The writer returns null for a name it rejects, such as one that is too long or already in
    // the workbook.
    if (sheet == nullptr) {
        throw ReportError(join({"Could not build the report workbook: no ", name, " sheet"}));
    }
    worksheet_gridlines(sheet, LXW_HIDE_ALL_GRIDLINES);
    // Row index 2 is the first row that scrolls. It has to agree with HEADER_ROWS and with
    // TableRows::first_row, which is the same row counted from 1.
    worksheet_freeze_panes(sheet, 2, 0);
    print_wide(sheet, 2);
    return sheet;
}

namespace {

void dress_table(lxw_worksheet* sheet, FormatCache& formats, const std::string& banner,
                 std::span<const TableColumn> columns) {
    // There must be at least two columns: with none the subtraction wraps around, and the writer
    // refuses to merge a single cell for the banner, which check turns into an exception.
    const auto last = static_cast<lxw_col_t>(columns.size() - 1);
    check(worksheet_set_row(sheet, 0, 28.0, nullptr));
    check(worksheet_merge_range(sheet, 0, 0, 0, last, banner.c_str(), formats.get(banner_style())));
    lxw_format* header = formats.get(header_style());
    for (lxw_col_t col = 0; col <= last; ++col) {
        // _set_col counts columns from 1, the writer's own calls from 0.
        _set_col(sheet, col + 1, columns[col].width);
        check(worksheet_write_string(sheet, 1, col, columns[col].header, header));
    }
}

// The banner and the column headers above a table.
constexpr std::size_t HEADER_ROWS = 2;

} // namespace

lxw_worksheet* table_sheet(lxw_workbook* workbook, FormatCache& formats, const char* name,
                           const std::string& banner, std::span<const TableColumn> columns) {
    lxw_worksheet* sheet = add_table_worksheet(workbook, name);
    dress_table(sheet, formats, banner, columns);
    return sheet;
}

// sheet_rows.h states the limit without the writer's header. This keeps the two equal, so that
// table_parts does not plan rows the writer has no place for.
static_assert(SHEET_ROWS == LXW_ROW_MAX);

// The writer numbers its sheets from 0, StreamedSheets from 1.
int sheet_number(const lxw_worksheet* sheet) { return sheet->index + 1; }

// Counts the bytes that start a UTF-8 character, which are those not of the form 10xxxxxx, and
// cuts right before the first one too many. With chars 2, "aéb" is cut at byte 3, where b would be
// the third character, and "aé" stays whole although it takes three bytes.
std::string fit_sheet_name(std::string name, std::size_t chars) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80 && ++seen > chars) {
            name.resize(i);
            break;
        }
    }
    return name;
}

// With 10 rows to a sheet and 3 rows below, 5 records fit on each, so 12 records give the parts
// (0, 5), (5, 5) and (10, 2) as first and count. The streamed sheets are only asked for their row
// limit; the caller adds the rows.
std::vector<TablePart> table_parts(lxw_workbook* workbook, const StreamedSheets& streamed,
                                   const std::string& name, std::size_t records,
                                   std::size_t rows_below,
                                   const std::function<void(const TablePart&)>& dress) {
    const std::size_t taken = HEADER_ROWS + rows_below;
    // Equality is refused too: with no room for a record, first would not advance and the loop
    // would add sheets without end. A smaller limit would wrap the subtraction below.
    if (streamed.sheet_rows() <= taken) {
        throw ReportError("Could not build the report workbook: a sheet of " +
                          std::to_string(streamed.sheet_rows()) + " rows holds no table");
    }
    const std::size_t per_sheet = streamed.sheet_rows() - taken;
    std::vector<TablePart> parts;
    std::size_t first = 0;
    // The body runs before the test so that a table without records still gets its one sheet, with
    // count 0.
    do {
        std::string sheet_name = name;
        if (!parts.empty()) {
            // The number stays whole; the name gives way to it.
            const std::string number = " (" + std::to_string(parts.size() + 1) + ")";
            // " (2)" takes 4 of the 31 characters a sheet name may have, which leaves 27 for the
            // name. The number is plain ASCII, so its size in bytes is its length in characters.
            sheet_name = fit_sheet_name(name, LXW_SHEETNAME_MAX - number.size()) + number;
        }
        const TablePart part{add_table_worksheet(workbook, sheet_name.c_str()), first,
                             std::min(per_sheet, records - first)};
        dress(part);
        parts.push_back(part);
        first += part.count;
    } while (first < records);
    return parts;
}

std::vector<TablePart> table_sheets(lxw_workbook* workbook, FormatCache& formats,
                                    const StreamedSheets& streamed, const char* name,
                                    const std::string& banner, std::span<const TableColumn> columns,
                                    std::size_t records) {
    return table_parts(workbook, streamed, name, records, 0, [&](const TablePart& part) {
        dress_table(part.sheet, formats, banner, columns);
    });
}

void no_decided_trades(lxw_worksheet* sheet, FormatCache& formats, int columns) {
    CellStyle style = cell(_font(C_WHITE, true, 10.0), _fill(C_BG_ROW_A), _aln(HAlign::Center));
    style.bottom = _side(C_GOLD, EdgeStyle::Medium);
    check(worksheet_set_row(sheet, 2, 24.0, nullptr));
    check(worksheet_merge_range(sheet, 2, 0, 2, static_cast<lxw_col_t>(columns - 1),
                                "No decided trades", formats.get(style)));
}

// Asking for a format's index also makes the workbook write that format.
TableRows::TableRows(FormatCache& formats, const TablePart& part, int kinds, int columns,
                     const std::function<CellStyle(int kind, int col, bool closing)>& style)
    : first_(part.first), end_(part.first + part.count), kinds_(kinds), columns_(columns),
      next_(part.first) {
    // The indexes lie by closing, then kind, then column: first the plain rows of all kinds, then
    // the closing ones. This must run before the workbook is closed, because closing frees the
    // formats.
    styles_.reserve(2 * static_cast<std::size_t>(kinds) * static_cast<std::size_t>(columns));
    for (const bool closing : {false, true}) {
        for (int kind = 0; kind < kinds; ++kind) {
            for (int col = 0; col < columns; ++col) {
                styles_.push_back(lxw_format_get_xf_index(formats.get(style(kind, col, closing))));
            }
        }
    }
}

bool TableRows::next(std::string& out) {
    if (next_ >= end_) {
        return false;
    }
    // The same boundaries as chunk uses, so both ways of reading the rows give the same text.
    const std::size_t stop = std::min(end_, next_ + CHUNK_ROWS);
    write(next_, stop, out);
    next_ = stop;
    return true;
}

// Rounds up: 5000 records make 3 chunks, 4096 make 2. An empty part gives 0, which sends the
// reader to next(), and that reports the end at once.
std::size_t TableRows::chunks() const { return (end_ - first_ + CHUNK_ROWS - 1) / CHUNK_ROWS; }

// Leaves next_ alone and only reads members, which lets chunks be written side by side. The row
// and kind of a derived class must therefore bear calls from several threads at once.
void TableRows::chunk(std::size_t index, std::string& out) const {
    const std::size_t from = first_ + index * CHUNK_ROWS;
    write(from, std::min(end_, from + CHUNK_ROWS), out);
}

void TableRows::write(std::size_t from, std::size_t to, std::string& out) const {
    RowXml xml(out);
    for (std::size_t index = from; index < to; ++index) {
        // Compared with the end of the part and not with to, or the last row of every chunk would
        // get the closing rule.
        const bool closing = index + 1 == end_;
        // With 2 kinds and 3 columns, the closing row of kind 1 starts at (2 + 1) * 3 = 9 in
        // styles_.
        const auto slot = static_cast<std::size_t>((closing ? kinds_ : 0) + kind(index)) *
                          static_cast<std::size_t>(columns_);
        // The index counts through the whole table, the row number within the sheet: in a part
        // that starts at record 1000, record 1005 goes to row 3 + 1005 - 1000 = 8.
        xml.begin(first_row() + index - first_);
        row(xml, index, &styles_[slot]);
        xml.end();
    }
}

// Five columns and 10 records give "E12". One letter is written, so a table may have at most 26
// columns. An empty part ends at row 2, its column headers.
std::string TableRows::last_cell() const {
    return join({std::string(1, static_cast<char>('A' + columns_ - 1)),
                 std::to_string(first_row() - 1 + end_ - first_)});
}

namespace {

lxw_chart_font chart_font(Color color, double size, bool bold) {
    // The font holds a plain pointer to its name, which has to stay valid after this function
    // returns.
    static char arial[] = "Arial";
    lxw_chart_font font{};
    font.name = arial;
    font.size = size;
    font.bold = bold ? 1 : 0;
    font.color = color;
    return font;
}

void dark_axis(lxw_chart_axis* axis, const std::string& name) {
    lxw_chart_font text = chart_font(C_WHITE, 8.0, false);
    lxw_chart_font caption = chart_font(C_GOLD_DIM, 9.0, true);
    lxw_chart_line line{};
    line.color = C_DIM;
    lxw_chart_line grid{};
    grid.color = 0x262626;
    chart_axis_set_name(axis, name.c_str());
    chart_axis_set_name_font(axis, &caption);
    chart_axis_set_num_font(axis, &text);
    chart_axis_set_line(axis, &line);
    chart_axis_major_gridlines_set_line(axis, &grid);
}

} // namespace

lxw_chart* dark_chart(lxw_workbook* workbook, std::uint8_t type, const std::string& title,
                      const std::string& x_name, const std::string& y_name) {
    lxw_chart* chart = workbook_add_chart(workbook, type);
    if (chart == nullptr) {
        throw ReportError("Could not build the report workbook: no chart");
    }
    lxw_chart_font title_font = chart_font(C_GOLD, 11.0, true);
    chart_title_set_name(chart, title.c_str());
    chart_title_set_name_font(chart, &title_font);
    chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
    lxw_chart_fill page{};
    page.color = C_BG_PAGE;
    lxw_chart_line frame{};
    frame.color = C_GOLD_DIM;
    chart_chartarea_set_fill(chart, &page);
    chart_chartarea_set_line(chart, &frame);
    lxw_chart_fill plot{};
    plot.color = C_BG_CARD;
    chart_plotarea_set_fill(chart, &plot);
    dark_axis(chart->x_axis, x_name);
    dark_axis(chart->y_axis, y_name);
    chart_axis_major_gridlines_set_visible(chart->y_axis, LXW_TRUE);
    // Negative values would otherwise draw the category labels over the plot.
    chart_axis_set_label_position(chart->x_axis, LXW_CHART_AXIS_LABEL_POSITION_LOW);
    return chart;
}

// The bars take their height from the cells but their colour from profits, so profits must follow
// the order of the values range, or colours land on the wrong bars.
void insert_profit_columns(lxw_workbook* workbook, lxw_worksheet* sheet, const std::string& title,
                           const std::string& x_name, const std::string& y_name,
                           const std::string& categories, const std::string& values,
                           std::span<const double> profits, ChartPlace place) {
    lxw_chart* chart = dark_chart(workbook, LXW_CHART_COLUMN, title, x_name, y_name);
    lxw_chart_series* series = chart_add_series(chart, categories.c_str(), values.c_str());
    lxw_chart_fill gold{};
    gold.color = C_GOLD;
    chart_series_set_fill(series, &gold);
    lxw_chart_fill red{};
    red.color = C_LOSS;
    // One point per bar, for its colour; the writer copies them.
    std::vector<lxw_chart_point> points(profits.size());
    std::vector<lxw_chart_point*> list;
    for (std::size_t k = 0; k < profits.size(); ++k) {
        points[k].fill = profits[k] < 0.0 ? &red : &gold;
        list.push_back(&points[k]);
    }
    // The writer finds the end of the list by this null pointer.
    list.push_back(nullptr);
    check(chart_series_set_points(series, list.data()));
    lxw_chart_options options{};
    options.x_scale = place.x_scale;
    options.y_scale = place.y_scale;
    check(worksheet_insert_chart_opt(sheet, place.row, place.col, chart, &options));
}

void RowWriter::text(const std::string& value, Color color) {
    check(worksheet_write_string(sheet_, row_, col_, value.c_str(), cell_format(color, nullptr)));
    ++col_;
}

// The column advances for a blank cell as well, so the values after it stay under their headers.
void RowWriter::number(double value, const char* num_format, Color color) {
    lxw_format* format = cell_format(color, num_format);
    check(std::isfinite(value) ? worksheet_write_number(sheet_, row_, col_, value, format)
                               : worksheet_write_blank(sheet_, row_, col_, format));
    ++col_;
}

void RowWriter::signed_number(double value) {
    // Zero and NaN both fail the two comparisons and come out white, which a total row shows as
    // gold.
    number(value, SIGNED, value > 0.0 ? C_WIN : value < 0.0 ? C_LOSS : C_WHITE);
}

void RowWriter::optional_number(std::optional<double> value) {
    if (!value) {
        // Infinity of either sign is written as the green symbol, while NaN goes on to number and
        // leaves a blank cell.
        text("--");
    } else if (std::isinf(*value)) {
        text("∞", C_WIN);
    } else {
        number(*value, FIXED);
    }
}

lxw_format* RowWriter::cell_format(Color color, const char* num_format) {
    // A single row colour overrides everything. Otherwise a total row turns only white into gold,
    // so the green and red of signed numbers survive there.
    if (look_.only) {
        color = *look_.only;
    } else if (look_.total && color == C_WHITE) {
        color = C_GOLD;
    }
    CellStyle style = cell(_font(color, look_.total, 9.0),
                           _fill(look_.total ? C_BG_HEADER : C_BG_ROW_A), _aln(HAlign::Center));
    // col_ counts from the sheet's first column: a table with first 7 and count 3 has its last
    // cell at 9, as 9 + 1 == 7 + 3.
    const bool last = std::size_t{col_} + 1 == table_.first + table_.count;
    style.left = _side(col_ == table_.first ? C_GOLD_DIM : CELL_SIDE);
    style.right = _side(last ? C_GOLD_DIM : CELL_SIDE);
    const Side rule = _side(C_GOLD, EdgeStyle::Medium);
    style.top = look_.ruled ? rule : _side(CELL_RULE);
    style.bottom = look_.ruled ? rule : _side(CELL_RULE);
    if (num_format != nullptr) {
        style.num_format = num_format;
    }
    return formats_.get(style);
}

std::string cell_range(const char* sheet, char col, std::size_t first, std::size_t last) {
    const std::string letter(1, col);
    // A name with a blank or a sign in it is quoted.
    const std::string_view name(sheet);
    // "Equity" with column B and rows 3 to 50 gives =Equity!$B$3:$B$50, while "Equity (2)" gives
    // ='Equity (2)'!$B$3:$B$50. The cast is needed because isalnum is undefined for the negative
    // values a char of a UTF-8 name can have.
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    });
    return join({"=", plain ? "" : "'", name, plain ? "" : "'", "!$", letter, "$",
                 std::to_string(first), ":$", letter, "$", std::to_string(last)});
}

} // namespace orvex::report::detail
