/*
 * Lists the period's messages one per row, in the order input.messages holds them, over as many
 * sheets as table_sheets returns parts. build_messages makes the sheets with their header and
 * filter and gives streamed a MessageRows for each part that has rows; the cells are written as
 * XML later, when the sheet parts are finished. A message is first reduced to a Kind, which
 * data_style turns into colours. The row sources refer to input.messages and don't copy it, so the
 * request has to outlive streamed.
 */
#include "report/messages_sheet.h"

#include "report/table_look.h"
#include "report/value_forms.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>

namespace orvex::report::detail {

namespace {

constexpr const char* SHEET = "Messages";
constexpr int COLUMNS = 12;
// These are zero-based places in COLUMN_TABLE. MessageRows::row addresses the same columns by
// letter and style index, so COL_VERDICT (2) is column 'C' with style[2]; moving a column means
// changing all of them together.
constexpr int COL_VERDICT = 2;
constexpr int COL_RESULT = 3;
constexpr int COL_REASON = 4;
constexpr int COL_ENTRY = 6;
constexpr int COL_SL = 7;
constexpr int COL_EDITED = 9;
constexpr int COL_TEXT = 10;
constexpr int COL_FORWARDED = 11;
constexpr std::size_t PREVIEW_CHARS = 120;
constexpr const char* EDITED_MARK = "✎ edited";
constexpr const char* EDITED_AFTER_RESULT_MARK = "✎ edited after the result";
// In extended recognition the Edited column also marks the signals only that recognition reads.
constexpr const char* MARKS_HEADER = "Marks";
// In place of the original sender's name when it is hidden.
constexpr const char* HIDDEN_SENDER = "(name hidden)";

const std::array<TableColumn, COLUMNS> COLUMN_TABLE{{
    {"Date / Time (UTC)", 20.0},
    {"Message ID", 11.0},
    {"Verdict", 14.0},
    {"Result", 11.0},
    {"Reason", 34.0},
    {"Dir", 7.0},
    {"Entry", 11.0},
    {"SL", 11.0},
    {"TPs", 26.0},
    {"Edited", 22.0},
    {"Message", 80.0},
    {"Forwarded from", 22.0},
}};

// The row's accent: the trade's result, or the verdict when there was no trade.
enum Kind {
    // The values index ACCENTS, and KIND_COUNT has to stay last to be their number. A new kind
    // needs its colour at the same place in ACCENTS: one left out at the end would still compile,
    // with a zero value.
    WIN,
    LOSS,
    AMBIGUOUS,
    BREAK_EVEN,
    NO_SIGNAL,
    NOT_EVALUABLE,
    NO_PRICE_DATA,
    NO_TEXT,
    FORWARDED,
    KIND_COUNT
};

constexpr std::array<Color, KIND_COUNT> ACCENTS{C_WIN,    C_LOSS,   C_AMBI, C_BE,  C_WHITE,
                                                C_FALLBK, C_FALLBK, C_DIM,  C_GOLD};

// The verdict decides first, and the result counts only for a Trade.
Kind kind_of(const engine::MessageVerdict& m) {
    switch (m.verdict) {
    case engine::Verdict::Trade:
        // A trade without a result is coloured as an ambiguous one.
        switch (m.result.value_or(engine::Outcome::Ambiguous)) {
        case engine::Outcome::Win:
            return WIN;
        case engine::Outcome::Loss:
            return LOSS;
        case engine::Outcome::BreakEven:
            return BREAK_EVEN;
        case engine::Outcome::Ambiguous:
            break;
        }
        return AMBIGUOUS;
    case engine::Verdict::NoSignal:
        return NO_SIGNAL;
    case engine::Verdict::NotEvaluable:
        return NOT_EVALUABLE;
    case engine::Verdict::NoPriceData:
        return NO_PRICE_DATA;
    case engine::Verdict::Forwarded:
        return FORWARDED;
    case engine::Verdict::NoText:
        break;
    }
    return NO_TEXT;
}

// The style of one column for one kind. In a LOSS row columns 2 to 4 are C_LOSS, columns 9 and 11
// gold and the rest white.
CellStyle data_style(Kind kind, int col, bool closing) {
    const bool accented = col == COL_VERDICT || col == COL_RESULT || col == COL_REASON;
    Color color = accented ? ACCENTS[kind] : C_WHITE;
    // Gold is tested before NO_TEXT, so a message without text dims everywhere except in its
    // Edited and Forwarded columns.
    if (col == COL_EDITED || col == COL_FORWARDED) {
        color = C_GOLD;
    } else if (kind == NO_TEXT) {
        color = C_DIM;
    }
    CellStyle style =
        cell(_font(color, col == COL_VERDICT, 9.0), _fill(C_BG_ROW_A),
             _aln(col == COL_TEXT || col == COL_REASON || col == COL_FORWARDED ? HAlign::Left
                                                                               : HAlign::Center));
    // Entry and SL are stored as numbers and get their two decimals from the format; the targets
    // are one text cell, formatted in targets_text.
    if (col == COL_ENTRY || col == COL_SL) {
        style.num_format = "0.00";
    }
    table_cell_edges(style, col == 0, col == COLUMNS - 1, closing);
    return style;
}

// Joins the targets with " / ", putting the separator in only once something precedes it; an empty
// list gives an empty string.
std::string targets_text(const std::vector<double>& tps) {
    std::string out;
    for (const double tp : tps) {
        if (!out.empty()) {
            out += " / ";
        }
        out += fixed(tp);
    }
    return out;
}

class MessageRows : public TableRows {
public:
    MessageRows(const std::vector<engine::MessageVerdict>& messages, const TablePart& part,
                FormatCache& formats)
        : TableRows(formats, part, KIND_COUNT, COLUMNS,
                    [](int kind, int col, bool closing) {
                        // TableRows handles kinds as plain ints, so the value is cast back here.
                        return data_style(static_cast<Kind>(kind), col, closing);
                    }),
          messages_(messages) {}

protected:
    int kind(std::size_t index) const override { return kind_of(messages_[index]); }

    // The index is a place in the whole message list, not in this part. Each path writes columns A
    // to L in order, and a missing value becomes a blank cell so that the row's fill and borders
    // run on.
    void row(RowXml& xml, std::size_t index, const int* style) const override {
        const engine::MessageVerdict& m = messages_[index];
        xml.text('A', style[0], msg_time_text(m.time));
        xml.number('B', style[1], static_cast<double>(m.id));
        // A SignalInExtended mark takes the place of the verdict's text, while the row's colour
        // still follows the verdict.
        xml.text('C', style[2],
                 m.mark == engine::RecognitionMark::SignalInExtended ? engine::to_text(m.mark)
                                                                     : engine::to_text(m.verdict));
        if (m.result) {
            xml.text('D', style[3], engine::to_text(*m.result));
        } else {
            xml.blank('D', style[3]);
        }
        if (m.reason) {
            xml.text('E', style[4], engine::to_text(*m.reason));
        } else if (m.held_across_gap) {
            // The gap note shares the Reason column and shows only when there is no reason.
            xml.text('E', style[4], engine::HELD_ACROSS_GAP);
        } else {
            xml.blank('E', style[4]);
        }
        if (m.signal) {
            xml.text('F', style[5], signal::to_text(m.signal->direction));
            if (m.signal->entry) {
                xml.number('G', style[6], *m.signal->entry);
            } else {
                xml.blank('G', style[6]);
            }
            xml.number('H', style[7], m.signal->sl);
            xml.text('I', style[8], targets_text(m.signal->tp_list));
        } else {
            for (const char col : {'F', 'G', 'H', 'I'}) {
                // The letter gives the style's index: 'F' - 'A' is 5.
                xml.blank(col, style[col - 'A']);
            }
        }
        // An edit after the result outranks a plain edit, so at most one of the two marks appears.
        std::string marks = m.edited_after_result ? EDITED_AFTER_RESULT_MARK
                            : m.edited            ? EDITED_MARK
                                                  : "";
        // The Extended mark follows an edit mark after " · ", or stands alone. SignalInExtended is
        // left out here because the Verdict column shows it.
        if (m.mark == engine::RecognitionMark::Extended) {
            marks += marks.empty() ? "" : " · ";
            marks += engine::to_text(m.mark);
        }
        if (marks.empty()) {
            xml.blank('J', style[9]);
        } else {
            xml.text('J', style[9], marks);
        }
        if (m.text.empty()) {
            xml.blank('K', style[10]);
        } else {
            xml.text('K', style[10], one_line(m.text, PREVIEW_CHARS));
        }
        // No value means the message was not forwarded; an empty name means it was, by a hidden
        // sender.
        if (m.forwarded_from) {
            xml.text('L', style[11],
                     m.forwarded_from->empty() ? std::string(HIDDEN_SENDER) : *m.forwarded_from);
        } else {
            xml.blank('L', style[11]);
        }
    }

private:
    const std::vector<engine::MessageVerdict>& messages_;
};

} // namespace

void build_messages(lxw_workbook* workbook, FormatCache& formats, const ReportRequest& input,
                    StreamedSheets& streamed) {
    // A copy, as the header of one column depends on the run's recognition.
    std::array<TableColumn, COLUMNS> columns = COLUMN_TABLE;
    if (input.recognition == signal::Recognition::Extended) {
        columns[COL_EDITED].header = MARKS_HEADER;
    }
    const std::vector<TablePart> parts =
        table_sheets(workbook, formats, streamed, SHEET,
                     join({"◈  ORVEX  ·  MESSAGES  |  ", input.group_name, "  |  TP",
                           std::to_string(input.tp_target), "  |  every message of the period"}),
                     columns, input.messages.size());
    for (const TablePart& part : parts) {
        // Row 1 is the header, so 5 messages filter rows 1 to 6. A part without messages keeps a
        // filter over its header alone.
        check(worksheet_autofilter(part.sheet, 1, 0, static_cast<lxw_row_t>(1 + part.count),
                                   COLUMNS - 1));
        if (part.count > 0) {
            // finish_sheet_parts finds the rows again by this sheet number.
            streamed.add(sheet_number(part.sheet),
                         std::make_unique<MessageRows>(input.messages, part, formats));
        }
    }
}

} // namespace orvex::report::detail
