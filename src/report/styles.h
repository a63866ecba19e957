#pragma once

#include "report/palette.h"

#include <xlsxwriter.h>

#include <compare>
#include <map>
#include <optional>
#include <string>

namespace orvex::report::detail {

enum class EdgeStyle { Thin, Medium };
enum class HAlign { Left, Center, Right };

// clang-tidy 14 takes the 0 that a defaulted <=> is compared with for a null pointer.
// NOLINTBEGIN(modernize-use-nullptr)

// One cell edge line.
struct Side {
    Color color = 0;
    EdgeStyle style = EdgeStyle::Thin;
    auto operator<=>(const Side&) const = default;
};

// A solid pattern fill.
struct Fill {
    Color color = 0;
    auto operator<=>(const Fill&) const = default;
};

struct Font {
    Color color = 0;
    bool bold = false;
    double size = 10.0;
    std::string name = "Arial";
    auto operator<=>(const Font&) const = default;
};

// Every alignment the workbook sets centres vertically and does not wrap.
struct Aln {
    HAlign horizontal = HAlign::Left;
    auto operator<=>(const Aln&) const = default;
};

// Everything a cell's look is made of; an absent part keeps the spreadsheet's default.
struct CellStyle {
    std::optional<Font> font;
    std::optional<Fill> fill;
    std::optional<Aln> aln;
    std::optional<Side> left;
    std::optional<Side> right;
    std::optional<Side> top;
    std::optional<Side> bottom;
    std::optional<std::string> num_format; // absent: the spreadsheet's general format
    auto operator<=>(const CellStyle&) const = default;
};

// NOLINTEND(modernize-use-nullptr)

// A style of font, fill and alignment, without edges.
CellStyle cell(Font font, Fill fill, Aln aln);

Side _side(Color color, EdgeStyle style = EdgeStyle::Thin);
Fill _fill(Color color);
Font _font(Color color, bool bold = false, double size = 10.0, std::string name = "Arial");
Aln _aln(HAlign horizontal = HAlign::Left);

// Sets the width of the column with the 1-based index col, in character-width units.
void _set_col(lxw_worksheet* sheet, int col, double width);

// Throws ReportError for a workbook writer error.
void check(lxw_error error);

// Hands out one shared workbook format per distinct CellStyle.
class FormatCache {
public:
    explicit FormatCache(lxw_workbook* workbook) : workbook_(workbook) {}
    lxw_format* get(const CellStyle& style);

private:
    lxw_workbook* workbook_;
    std::map<CellStyle, lxw_format*> formats_;
};

} // namespace orvex::report::detail
