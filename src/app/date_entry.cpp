/*
 * Builds a date field with a button that opens a calendar, and the calendar dialog itself.
 * make_date_entry lays out the field, connects the button to open_calendar and returns the field
 * with a getter. The field's text is the only state: the calendar takes its opening day from it
 * and writes the picked day back, and the getter parses it anew at each call, so typed and picked
 * dates take the same path.
 */
#include "app/date_entry.h"

#include "app/icons.h"
#include "app/style.h"
#include "settings/date_text.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QPushButton>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace orvex::app {

namespace {

// Draws a month arrow as a triangle on a transparent 16 by 16 pixmap. The tip is at x 4 for left
// and x 12 for right, centred on height 8.
QIcon month_arrow(bool left) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QString::fromLatin1(BG)));
    const QPolygonF triangle = left ? QPolygonF({QPointF(4, 8), QPointF(11, 3), QPointF(11, 13)})
                                    : QPolygonF({QPointF(12, 8), QPointF(5, 3), QPointF(5, 13)});
    painter.drawPolygon(triangle);
    return QIcon(pixmap);
}

// A calendar whose days of the neighbouring months are dimmed.
class MonthCalendar : public QCalendarWidget {
protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override {
        // Days of the shown month keep Qt's own painting, with its selection colours. Other days
        // are painted entirely here, so the style sheet's selection does not show on them.
        if (date.month() == monthShown() && date.year() == yearShown()) {
            QCalendarWidget::paintCell(painter, rect, date);
            return;
        }
        // The same painter goes on to other cells, so the dim pen must not outlast this one.
        painter->save();
        painter->fillRect(rect, QColor(QString::fromLatin1(CARD)));
        painter->setPen(QColor(QStringLiteral("#4a4a4a")));
        painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
        painter->restore();
    }
};

} // namespace

DateEntry make_date_entry(QWidget* parent, QGridLayout* grid, const GridPlacement& placement,
                          const QString& default_val, const QString& name) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("date_holder"));
    holder->setAttribute(Qt::WA_StyledBackground);
    // Naming the holder in the selector keeps this background from passing down to the field and
    // the button inside it.
    holder->setStyleSheet(QStringLiteral("QWidget#date_holder { background: #111111; }"));
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(placement.padding);
    row->setSpacing(0);

    auto* field = new QLineEdit(default_val);
    field->setObjectName(name);
    // The font is set on the widget as well as in the sheet because the width below is measured
    // from field->font().
    field->setFont(app_font(9));
    field->setStyleSheet(QStringLiteral("QLineEdit#%1 { %2 }").arg(name, font_css(9)));
    // Room for twelve digits plus 10 pixels, while a date such as 2024-03-05 takes ten characters.
    field->setFixedWidth(QFontMetrics(field->font()).horizontalAdvance(QString(12, u'0')) + 10);
    row->addWidget(field);
    row->addSpacing(2);

    // A drawn calendar in gold: the emoji would be the one colourful block of the page.
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("calendar_button"));
    button->setIcon(glyph_icon(Glyph::Calendar, QColor(GOLD), QColor(GOLD), 14));
    button->setToolTip(QStringLiteral("Pick the day in a calendar."));
    button->setStyleSheet(QStringLiteral("QPushButton#calendar_button { background: #1a1a1a; "
                                         "color: #c8a84b; border: 1px solid #2a2a2a; "
                                         "padding: 2px 4px; }"
                                         "QPushButton#calendar_button:hover { border-color: "
                                         "#7a6830; }"));
    row->addWidget(button);

    grid->addWidget(holder, placement.row, placement.column, placement.align);
    // With the field as the context object, the connection ends when the field is destroyed, so
    // the lambda cannot run on a deleted field. The getter returned below has no such tie and must
    // not be called after that.
    QObject::connect(button, &QPushButton::clicked, field, [field] { open_calendar(field); });

    // Trimmed as the collected settings are, so that the getter and the stored text agree.
    return {field, [field] { return settings::read_date(field->text().trimmed().toStdString()); }};
}

QDialog* open_calendar(QLineEdit* field) {
    auto* popup = new QDialog(field->parentWidget());
    popup->setObjectName(QStringLiteral("calendar_popup"));
    popup->setWindowTitle(QStringLiteral("Select Date"));
    // The dialog deletes itself once closed, so the returned pointer holds only until then. It is
    // shown without waiting, and the picked day arrives later through the field's text.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setWindowModality(Qt::ApplicationModal);
    popup->setStyleSheet(QStringLiteral("QDialog#calendar_popup { background: %1; }").arg(BG));

    auto* layout = new QVBoxLayout(popup);
    // Ties the dialog to the size its contents ask for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(10, 10, 10, 0);
    layout->setSpacing(0);

    auto* calendar = new MonthCalendar;
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setSelectionMode(QCalendarWidget::SingleSelection);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setFont(app_font(9));
    calendar->setStyleSheet(
        QStringLiteral(
            "QCalendarWidget QWidget#qt_calendar_navigationbar { background: %1; }"
            "QCalendarWidget QToolButton { background: %1; color: white; border: none; %2 }"
            "QCalendarWidget QMenu { background: %3; color: %4; }"
            "QCalendarWidget QSpinBox { background: %1; color: white; %2 }"
            "QCalendarWidget QAbstractItemView { background: %3; color: %4; "
            "selection-background-color: %1; selection-color: #000000; %2 }")
            .arg(GOLD, font_css(9), CARD, TEXT));
    QTextCharFormat header;
    header.setBackground(QColor(QString::fromLatin1(FIELD)));
    header.setForeground(QColor(QString::fromLatin1(TEXT)));
    calendar->setHeaderTextFormat(header);
    // Qt draws Saturdays and Sundays in red by default; this gives them the colour of the other
    // days.
    QTextCharFormat days;
    days.setForeground(QColor(QString::fromLatin1(TEXT)));
    calendar->setWeekdayTextFormat(Qt::Saturday, days);
    calendar->setWeekdayTextFormat(Qt::Sunday, days);
    // The style's own month arrows are coloured icons; dark triangles suit the gold bar.
    for (const auto& [name, left] :
         {std::pair{"qt_calendar_prevmonth", true}, std::pair{"qt_calendar_nextmonth", false}}) {
        // These are names Qt gives its own inner buttons, so the lookup may find nothing. In that
        // case the style's arrow simply stays.
        if (auto* arrow = calendar->findChild<QToolButton*>(QString::fromLatin1(name))) {
            arrow->setIcon(month_arrow(left));
        }
    }
    // It opens on the day already in the field, or on today.
    if (const auto date = settings::read_date(field->text().toStdString())) {
        // QDate takes plain integers, and the month and day of a chrono date convert only by way
        // of unsigned.
        const QDate day(static_cast<int>(date->year()), static_cast<int>(unsigned(date->month())),
                        static_cast<int>(unsigned(date->day())));
        calendar->setSelectedDate(day);
        calendar->setCurrentPage(day.year(), day.month());
    }
    layout->addWidget(calendar);
    layout->addSpacing(10);

    auto* select = new QPushButton(QStringLiteral("✔ Select"));
    set_button_style(select, ButtonStyle::Gold, 9);
    layout->addWidget(select);
    layout->addSpacing(10);

    // Shared by the button and the calendar's activated signal. Both pointers are captured by
    // value, since the handlers run after open_calendar has returned. The text is replaced as a
    // whole, so 5 March 2024 always arrives as 2024-03-05, whatever was typed before.
    const auto pick = [popup, field](QDate day) {
        field->setText(day.toString(QStringLiteral("yyyy-MM-dd")));
        popup->close();
    };
    // The day is read at the click and not when connecting, so the latest selection counts.
    QObject::connect(select, &QPushButton::clicked, popup,
                     [pick, calendar] { pick(calendar->selectedDate()); });
    // A double click or Enter on a day picks it as well.
    QObject::connect(calendar, &QCalendarWidget::activated, popup, pick);

    // Places the dialog 30 pixels below the field's top left corner, in screen coordinates because
    // it is a window of its own.
    popup->move(field->mapToGlobal(QPoint(0, 30)));
    popup->show();
    return popup;
}

} // namespace orvex::app
