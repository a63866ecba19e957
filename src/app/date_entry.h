#pragma once

#include <QMargins>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QDialog;
class QGridLayout;
class QLineEdit;
class QWidget;

namespace orvex::app {

// Where a widget goes in its parent's grid.
struct GridPlacement {
    int row = 0;
    int column = 0;
    Qt::Alignment align = Qt::AlignLeft;
    QMargins padding;
};

// A date field: the text field and the getter that reads it.
struct DateEntry {
    QLineEdit* field = nullptr;
    std::function<std::optional<std::chrono::year_month_day>()> get_fn;
};

// Builds a date field with its calendar button in `grid` (the layout of `parent`); the field's
// objectName is `name`. The getter reads the field's text without surrounding white space.
DateEntry make_date_entry(QWidget* parent, QGridLayout* grid, const GridPlacement& placement,
                          const QString& default_val = {},
                          const QString& name = QStringLiteral("entry"));

// Opens the modal "Select Date" calendar under `field`; "✔ Select" writes the day into it.
QDialog* open_calendar(QLineEdit* field);

} // namespace orvex::app
