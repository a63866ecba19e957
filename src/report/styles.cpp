/*
 * Turns the report's own style values into libxlsxwriter formats. Small builders assemble a
 * CellStyle, and FormatCache::get translates it part by part into a workbook format, or returns
 * the one already made for an equal style. Failed library calls passed to check become ReportError
 * exceptions.
 */
#include "report/styles.h"

#include "report/report_error.h"

#include <xlsxwriter.h>

#include <string>
#include <utility>

namespace orvex::report::detail {

namespace {

std::uint8_t border_style(EdgeStyle style) {
    return style == EdgeStyle::Medium ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN;
}

std::uint8_t h_align(HAlign horizontal) {
    switch (horizontal) {
    case HAlign::Center:
        return LXW_ALIGN_CENTER;
    case HAlign::Right:
        return LXW_ALIGN_RIGHT;
    // Left shares the final return, which also gives the function a result for a value outside the
    // enum.
    case HAlign::Left:
        break;
    }
    return LXW_ALIGN_LEFT;
}

} // namespace

// Edges and number format stay absent; a caller that needs them sets them on the returned style.
CellStyle cell(Font font, Fill fill, Aln aln) {
    CellStyle style;
    style.font = std::move(font);
    style.fill = fill;
    style.aln = aln;
    return style;
}

Side _side(Color color, EdgeStyle style) { return Side{color, style}; }

Fill _fill(Color color) { return Fill{color}; }

Font _font(Color color, bool bold, double size, std::string name) {
    return Font{color, bold, size, std::move(name)};
}

Aln _aln(HAlign horizontal) { return Aln{horizontal}; }

void check(lxw_error error) {
    if (error != LXW_NO_ERROR) {
        throw ReportError(std::string("Could not build the report workbook: ") +
                          lxw_strerror(error));
    }
}

void _set_col(lxw_worksheet* sheet, int col, double width) {
    // The library counts columns from 0, so col 1 becomes index 0, column A; col must be at least
    // 1.
    const auto index = static_cast<lxw_col_t>(col - 1);
    worksheet_set_column(sheet, index, index, width, nullptr);
}

// Styles are compared by value, so two equal ones built separately get the same pointer. The
// workbook owns the format, which is valid only until the workbook is closed or freed, and
// changing it would alter every cell that uses it.
lxw_format* FormatCache::get(const CellStyle& style) {
    if (auto found = formats_.find(style); found != formats_.end()) {
        return found->second;
    }
    lxw_format* format = workbook_add_format(workbook_);
    // Each absent part skips its setters, which leaves the library's default in the new format.
    if (style.font) {
        format_set_font_name(format, style.font->name.c_str());
        format_set_font_size(format, style.font->size);
        format_set_font_color(format, style.font->color);
        if (style.font->bold) {
            format_set_bold(format);
        }
    }
    if (style.fill) {
        format_set_pattern(format, LXW_PATTERN_SOLID);
        format_set_bg_color(format, style.fill->color);
    }
    if (style.aln) {
        format_set_align(format, h_align(style.aln->horizontal));
        // Horizontal and vertical alignment are separate properties in the library, so this second
        // call does not undo the first.
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    }
    if (style.left) {
        format_set_left(format, border_style(style.left->style));
        format_set_left_color(format, style.left->color);
    }
    if (style.right) {
        format_set_right(format, border_style(style.right->style));
        format_set_right_color(format, style.right->color);
    }
    if (style.top) {
        format_set_top(format, border_style(style.top->style));
        format_set_top_color(format, style.top->color);
    }
    if (style.bottom) {
        format_set_bottom(format, border_style(style.bottom->style));
        format_set_bottom_color(format, style.bottom->color);
    }
    if (style.num_format) {
        format_set_num_format(format, style.num_format->c_str());
    }
    // Stored only once fully set up, so later lookups get a finished format.
    formats_.emplace(style, format);
    return format;
}

} // namespace orvex::report::detail
