#pragma once

#include "app/style.h"

#include <QString>
#include <QStringList>

#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace orvex::app {

// A label in the app font at `points` with its colours.
QLabel* make_label(const QString& text, const char* colour, const char* background, int points,
                   FontStyle style = FontStyle::Regular);

// A tab page on the card background with an empty grid without margins or spacing.
QWidget* card_page();
QGridLayout* grid_of(QWidget* page);
// Keeps the page's grid content at the top left.
void finish_grid(QWidget* page);

// The layout builders of every tab: a captioned rule across the grid row, and a field label
// aligned right in its cell.
void _section(QWidget* parent, const QString& text, int row);
void _lbl(QWidget* parent, const QString& text, int row, int column);

// A help text of a tab: small dim-gold lines aligned left.
QLabel* help_text(const QString& text);

// An entry field holding text, wide enough for width_chars digits.
QLineEdit* text_field(const QString& text, int width_chars);

// The widgets side by side in a transparent holder with margins and spacing between them;
// with stretch, empty room after the last.
QWidget* row_of(const std::vector<QWidget*>& widgets, QMargins margins, int spacing,
                bool stretch = false);

// A read-only selector offering items.
QComboBox* selector(const QStringList& items);

} // namespace orvex::app
