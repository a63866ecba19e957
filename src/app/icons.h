#pragma once

#include <QColor>
#include <QIcon>

namespace orvex::app {

// The small monochrome pictures of the window, drawn in one colour of the palette so that no
// colour emoji stands out of the dark theme.
enum class Glyph { Key, Antenna, Calendar, Target, Chart, Book, Eye, EyeClosed };

// The glyph in colour at size pixels (device-independent).
QPixmap glyph_pixmap(Glyph glyph, const QColor& colour, int size = 16);

// The glyph in `on` for a checked or selected state and in `off` otherwise: a tab's icon shows
// the selected tab's in gold like its text.
QIcon glyph_icon(Glyph glyph, const QColor& off, const QColor& on, int size = 16);

} // namespace orvex::app
