/*
 * Lists the claims made in replies as a table that may run over several sheets. build_claims
 * creates the sheets and their filters at once, but the rows are only registered with streamed, as
 * one ClaimRows for each part that has any. ClaimRows supplies the cells and the verdict that
 * picks their style when the rows are written. It keeps a reference to the request, which
 * therefore has to outlive that writing.
 */
#include "report/claims_sheet.h"

#include "report/table_look.h"
#include "report/value_forms.h"

#include <xlsxwriter.h>

#include <array>
#include <map>

namespace orvex::report::detail {

namespace {

constexpr const char* SHEET = "Claims";
constexpr int COLUMNS = 7;
// These indexes must agree with the order of COLUMN_TABLE and with the column letters in
// ClaimRows::row.
constexpr int COL_CLAIMED = 4;
constexpr int COL_VERDICT = 5;
constexpr int COL_TEXT = 6;
constexpr std::size_t PREVIEW_CHARS = 120;

const std::array<TableColumn, COLUMNS> COLUMN_TABLE{{
    {"Reply time (UTC)", 20.0},
    {"Reply ID", 11.0},
    {"Signal ID", 11.0},
    {"Signal time (UTC)", 20.0},
    {"Claimed", 12.0},
    {"Verdict", 14.0},
    {"Reply", 80.0},
}};

// One kind per verdict, in the order of engine::ClaimVerdict.
constexpr std::array<Color, 3> ACCENTS{C_WIN, C_LOSS, C_AMBI};

// The kind changes only the verdict column's colour. It indexes ACCENTS without a check, so a new
// verdict needs a colour there.
CellStyle data_style(int kind, int col, bool closing) {
    const Color color = col == COL_VERDICT   ? ACCENTS[static_cast<std::size_t>(kind)]
                        : col == COL_CLAIMED ? C_GOLD
                                             : C_WHITE;
    CellStyle style = cell(_font(color, col == COL_VERDICT, 9.0), _fill(C_BG_ROW_A),
                           _aln(col == COL_TEXT ? HAlign::Left : HAlign::Center));
    table_cell_edges(style, col == 0, col == COLUMNS - 1, closing);
    return style;
}

class ClaimRows : public TableRows {
public:
    ClaimRows(const ReportRequest& input, const TablePart& part, FormatCache& formats)
        : TableRows(formats, part, static_cast<int>(ACCENTS.size()), COLUMNS, data_style),
          input_(input) {
        // Collects the signal times once, so that row() need not search the messages for every
        // claim. For a repeated id try_emplace keeps the first time.
        for (const engine::MessageVerdict& m : input.messages) {
            if (m.signal) {
                signal_times_.try_emplace(m.id, m.time);
            }
        }
    }

protected:
    int kind(std::size_t index) const override {
        return static_cast<int>(input_.claims[index].verdict);
    }

    void row(RowXml& xml, std::size_t index, const int* style) const override {
        // The index counts from the start of the whole claims list, not of the sheet's part.
        const engine::ClaimRecord& c = input_.claims[index];
        xml.text('A', style[0], msg_time_text(c.reply_time));
        xml.number('B', style[1], static_cast<double>(c.reply_id));
        xml.number('C', style[2], static_cast<double>(c.signal_id));
        if (const auto found = signal_times_.find(c.signal_id); found != signal_times_.end()) {
            xml.text('D', style[3], msg_time_text(found->second));
        } else {
            // A claim whose signal is not among the messages still gets a styled cell, so the row
            // has no gap.
            xml.blank('D', style[3]);
        }
        xml.text('E', style[4], signal::to_text(c.claim));
        xml.text('F', style[5], engine::to_text(c.verdict));
        xml.text('G', style[6], one_line(c.text, PREVIEW_CHARS));
    }

private:
    const ReportRequest& input_;
    std::map<std::int64_t, engine::Timestamp> signal_times_;
};

} // namespace

void build_claims(lxw_workbook* workbook, FormatCache& formats, const ReportRequest& input,
                  StreamedSheets& streamed) {
    const std::vector<TablePart> parts = table_sheets(
        workbook, formats, streamed, SHEET,
        join({"◈  ORVEX  ·  CLAIMS  |  ", input.group_name, "  |  TP",
              std::to_string(input.tp_target), "  |  claims in replies, judged on the candles"}),
        COLUMN_TABLE, input.claims.size());
    for (const TablePart& part : parts) {
        // Rows are 0-based with the headers in row 1, so 50 claims give a filter over rows 1 to
        // 51. With no claims it covers the headers alone.
        check(worksheet_autofilter(part.sheet, 1, 0, static_cast<lxw_row_t>(1 + part.count),
                                   COLUMNS - 1));
        if (part.count > 0) {
            streamed.add(sheet_number(part.sheet),
                         std::make_unique<ClaimRows>(input, part, formats));
        }
    }
}

} // namespace orvex::report::detail
