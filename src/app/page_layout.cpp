/*
 * Provides the building blocks for the tabs: labels, entry fields, selectors, rows of widgets and
 * the card pages that hold them in a grid. A page starts with card_page(), is filled by _section()
 * and _lbl() through grid_of(), and ends with finish_grid(), which measures what is there and so
 * must come last. Widgets are made without a parent and get one when they are put into a layout.
 */
#include "app/page_layout.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include <algorithm>

namespace orvex::app {

QLabel* make_label(const QString& text, const char* colour, const char* background, int points,
                   FontStyle style) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("background: %1; color: %2; %3")
                             .arg(background, colour, font_css(points, style)));
    return label;
}

QWidget* card_page() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("card"));
    page->setAttribute(Qt::WA_StyledBackground);
    // Constructing the grid with the page installs it as the page's layout, which is where
    // grid_of() finds it.
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    return page;
}

// The cast is unchecked, so the page must come from card_page() or have a QGridLayout of its own.
QGridLayout* grid_of(QWidget* page) { return static_cast<QGridLayout*>(page->layout()); }

void finish_grid(QWidget* page) {
    // The pages have no stretching cells: an empty last row and column take the extra room.
    auto* grid = grid_of(page);
    // rowCount() is the index just past the last row: with rows 0 to 6 in use, row 7 gets the
    // stretch. Rows added later would end up below that gap.
    grid->setRowStretch(grid->rowCount(), 1);
    // Sections span columns 0 to 3, so column 4 is the first one beyond them.
    grid->setColumnStretch(4, 1);
    // The label column is as wide as its widest label, shown or not, so that the fields stay in
    // place when a choice shows or hides rows.
    int widest = 0;
    for (int i = 0; i < grid->count(); ++i) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(i, &row, &column, &rows, &columns);
        // Section rules and captions span several columns and are left out. The widget itself is
        // asked, because the layout item of a hidden widget reports no size: labels of 80, 110 and
        // a hidden 140 give 140.
        if (column == 0 && columns == 1 && grid->itemAt(i)->widget() != nullptr) {
            widest = std::max(widest, grid->itemAt(i)->widget()->sizeHint().width());
        }
    }
    grid->setColumnMinimumWidth(0, widest);
}

void _section(QWidget* parent, const QString& text, int row) {
    auto* grid = grid_of(parent);
    auto* rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: #1e1e1e; border: none;"));
    auto* rule_holder = padded(rule, QMargins(10, 12, 10, 0));
    grid->addWidget(rule_holder, row, 0, 1, 4);

    auto* caption = make_label(QStringLiteral("  ") + text + QStringLiteral("  "), DIM_GOLD, CARD,
                               8, FontStyle::Bold);
    // Shares the grid row with the rule and is added after it, so it lies on top; its
    // card-coloured background and the spaces around the text interrupt the line.
    grid->addWidget(padded(caption, QMargins(16, 0, 16, 0), Qt::AlignLeft), row, 0, 1, 2,
                    Qt::AlignLeft | Qt::AlignBottom);
}

void _lbl(QWidget* parent, const QString& text, int row, int column) {
    auto* label = make_label(text, TEXT, CARD, 10);
    grid_of(parent)->addWidget(padded(label, QMargins(12, 5, 12, 5), Qt::AlignRight), row, column,
                               Qt::AlignRight);
}

QLabel* help_text(const QString& text) {
    auto* label = make_label(text, DIM_GOLD, CARD, 8);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLineEdit* text_field(const QString& text, int width_chars) {
    auto* entry = new QLineEdit(text);
    entry->setFont(app_font(10));
    // Measured with the font set just before. With zeros 8 pixels wide, 6 characters give 48 + 8 =
    // 56. The width does not limit how much can be typed.
    entry->setFixedWidth(QFontMetrics(entry->font()).horizontalAdvance(QString(width_chars, u'0')) +
                         8);
    return entry;
}

QWidget* row_of(const std::vector<QWidget*>& widgets, QMargins margins, int spacing, bool stretch) {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(margins);
    row->setSpacing(spacing);
    for (QWidget* w : widgets) {
        // The layout makes the holder the parent of each widget, so they are deleted with it.
        row->addWidget(w);
    }
    if (stretch) {
        row->addStretch(1);
    }
    return holder;
}

QComboBox* selector(const QStringList& items) {
    auto* box = new QComboBox;
    box->setEditable(false);
    box->setFont(app_font(10));
    // Fusion's menu-like list ignores the style sheet's item colours; a plain delegate follows
    // them.
    box->setItemDelegate(new QStyledItemDelegate(box));
    // The first entry becomes current here, before a caller can connect to the box, so filling it
    // sets off none of the caller's handlers.
    box->addItems(items);
    return box;
}

} // namespace orvex::app
