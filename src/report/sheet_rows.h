#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace orvex::report::detail {

// The data rows of one sheet, written as sheet XML a chunk at a time into the sheet's part once
// the workbook is closed. They go under the rows the workbook writer wrote for the sheet's top
// (first_row and above) and above any it wrote further down.
class SheetRows {
public:
    virtual ~SheetRows() = default;
    // Appends the XML of the next few thousand rows to out; false when none were left.
    virtual bool next(std::string& out) = 0;
    // The sheet's last cell, for its dimension.
    virtual std::string last_cell() const = 0;
    // The 1-based row number of the first streamed row.
    virtual std::size_t first_row() const = 0;
    // Rows that can also be written as chunks side by side: how many, 0 when they come only
    // through next(); chunk(i, out) appends what the i-th call of next() would, on any thread.
    virtual std::size_t chunks() const { return 0; }
    virtual void chunk(std::size_t /*index*/, std::string& /*out*/) const {}
};

// The rows a sheet of the spreadsheet format holds.
inline constexpr std::size_t SHEET_ROWS = 1'048'576;

// The streamed rows of one workbook's sheets, and how many rows a sheet may hold there: the
// format's own limit, or fewer when a test asks for them.
class StreamedSheets {
public:
    explicit StreamedSheets(std::size_t sheet_rows = SHEET_ROWS) : sheet_rows_(sheet_rows) {}

    std::size_t sheet_rows() const { return sheet_rows_; }
    // The rows of the sheet with the 1-based number, its place among the workbook's sheets.
    void add(int sheet, std::unique_ptr<SheetRows> rows) { rows_[sheet] = std::move(rows); }
    // The rows of that sheet, or nullptr when it has none streamed.
    SheetRows* find(int sheet) const {
        const auto found = rows_.find(sheet);
        return found == rows_.end() ? nullptr : found->second.get();
    }

private:
    std::size_t sheet_rows_;
    std::map<int, std::unique_ptr<SheetRows>> rows_;
};

// The number of rows each SheetRows::next call writes.
inline constexpr std::size_t CHUNK_ROWS = 2048;

// libxlsxwriter keeps every cell in a tree and spends microseconds on each; a large run's
// rows are therefore written straight as sheet XML, with the writer's own style indexes.
class RowXml {
public:
    explicit RowXml(std::string& out) : out_(out) {}

    void begin(std::size_t row) {
        row_ = std::to_string(row);
        out_ += "<row r=\"";
        out_ += row_;
        out_ += "\">";
    }

    void end() { out_ += "</row>"; }

    void text(char col, int style, std::string_view value) {
        open(col, style);
        const bool keep_blanks = !value.empty() && (value.front() == ' ' || value.back() == ' ');
        out_ += keep_blanks ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                            : "\" t=\"inlineStr\"><is><t>";
        escaped(value);
        out_ += "</t></is></c>";
    }

    // A cell with its look and no value.
    void blank(char col, int style) {
        open(col, style);
        out_ += "\"/>";
    }

    void number(char col, int style, double value) {
        open(col, style);
        char digits[32];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
        // A value that is not a finite number has no form in a sheet; the cell keeps its look.
        if (error != std::errc{} || !std::isfinite(value)) {
            out_ += "\"/>";
            return;
        }
        out_ += "\"><v>";
        out_.append(digits, end);
        out_ += "</v></c>";
    }

private:
    void open(char col, int style) {
        out_ += "<c r=\"";
        out_ += col;
        out_ += row_;
        out_ += "\" s=\"";
        out_ += std::to_string(style);
    }

    // Control characters are written in the form the spreadsheet reads back as the character.
    void escaped(std::string_view value) {
        for (const char c : value) {
            switch (c) {
            case '&':
                out_ += "&amp;";
                break;
            case '<':
                out_ += "&lt;";
                break;
            case '>':
                out_ += "&gt;";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
                    char code[8];
                    std::snprintf(code, sizeof code, "_x%04X_", static_cast<unsigned>(c));
                    out_ += code;
                } else {
                    out_ += c;
                }
            }
        }
    }

    std::string& out_;
    std::string row_;
};

} // namespace orvex::report::detail
