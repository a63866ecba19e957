/*
 * Builds the dark chart pieces of the results views: a chart view with a hover box, value and time
 * axes, a table look and UTC texts. chart_view makes the chart; once the caller has added a
 * series, add_value_axis or add_time_axis attaches an axis to it, and set_value_range or
 * set_time_range fits that axis to the data. Both range functions choose a round step first and
 * derive the ticks and labels from it. Times are milliseconds since the epoch, read as UTC.
 */
#include "app/chart_parts.h"

#include "app/style.h"

#include <QBrush>
#include <QCategoryAxis>
#include <QChart>
#include <QDateTime>
#include <QGraphicsLayout>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPen>
#include <QTableView>
#include <QValueAxis>

#include <array>
#include <cmath>

namespace orvex::app {

namespace {

constexpr qint64 MINUTE_MS = 60'000;
constexpr qint64 DAY_MS = 1440 * MINUTE_MS;

// The smallest of 1, 2, 2.5 and 5 times a power of ten that is at least rough.
double nice_step(double rough) {
    // The power of ten at or below rough: 0.07 gives 0.01 and 30 gives 10. rough must be above
    // zero, or the logarithm has no usable value.
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        // The tolerance lets a rough step that rounding pushed just over 0.2 still take 0.2
        // instead of 0.25. For 30 the candidates 10, 20 and 25 fall short and 50 is taken.
        if (factor * magnitude >= rough * (1.0 - 1e-9)) {
            return factor * magnitude;
        }
    }
    return 10.0 * magnitude;
}

// Decimals that show every multiple of the step exactly.
int decimals_for(double step) {
    int decimals = 0;
    // Shifts the point until the value is whole within a millionth: 0.25 becomes 2.5, then 25, so
    // it needs two decimals. The count stops at three.
    for (double scaled = step; decimals < 3 && std::abs(scaled - std::round(scaled)) > 1e-6;
         scaled *= 10.0) {
        ++decimals;
    }
    return decimals;
}

void style_axis(QAbstractAxis* axis, const QString& title) {
    axis->setLabelsFont(app_font(8));
    axis->setLabelsBrush(QColor(AXIS_TEXT));
    axis->setLinePen(QPen(QColor(RULE)));
    axis->setGridLinePen(QPen(QColor(RULE)));
    axis->setMinorGridLineVisible(false);
    axis->setTruncateLabels(false);
    axis->setTitleFont(app_font(8));
    axis->setTitleBrush(QColor(AXIS_TEXT));
    axis->setTitleText(title);
}

QDateTime utc(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

// A step of the time axis: a number of minutes, or of calendar months.
struct TimeStep {
    qint64 minutes = 0;
    int months = 0;
    const char* format;
};

// Ordered from short to long, because set_time_range takes the first step that fits. A row fills
// either minutes or months.
constexpr std::array<TimeStep, 14> TIME_STEPS{{
    {15, 0, "HH:mm"},
    {30, 0, "HH:mm"},
    {60, 0, "HH:mm"},
    {180, 0, "MM-dd HH:mm"},
    {360, 0, "MM-dd HH:mm"},
    {720, 0, "MM-dd HH:mm"},
    {1440, 0, "MM-dd"},
    {2880, 0, "MM-dd"},
    {10080, 0, "yyyy-MM-dd"},
    {20160, 0, "yyyy-MM-dd"},
    {0, 1, "yyyy-MM"},
    {0, 3, "yyyy-MM"},
    {0, 6, "yyyy-MM"},
    {0, 12, "yyyy"},
}};

// The first tick of the step at or after from: a round minute count since midnight (weeks from
// a Monday), or the first day of a month.
QDateTime first_tick(const TimeStep& step, qint64 from_ms) {
    const QDateTime from = utc(from_ms);
    if (step.months > 0) {
        // Months differ in length, so the ticks are walked from 1 January: with a step of 3
        // months, a start on 5 March leads to 1 April.
        QDate day(from.date().year(), 1, 1);
        while (QDateTime(day, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() < from_ms) {
            day = day.addMonths(step.months);
        }
        return QDateTime(day, QTime(0, 0), Qt::UTC);
    }
    const qint64 step_ms = step.minutes * MINUTE_MS;
    // 1970-01-05 was a Monday.
    const qint64 anchor = step.minutes >= 10080 ? 4 * DAY_MS : 0;
    // Adding one less than a step rounds the division up: with 15 minutes, 10:07 moves on to
    // 10:15, while 10:15 itself stays.
    const qint64 ticks = (from_ms - anchor + step_ms - 1) / step_ms;
    return utc(anchor + ticks * step_ms);
}

QDateTime next_tick(const TimeStep& step, const QDateTime& tick) {
    return step.months > 0 ? tick.addMonths(step.months) : tick.addSecs(step.minutes * 60);
}

} // namespace

HoverChartView::HoverChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    // Without tracking, Qt reports moves only while a button is held, and the box would not follow
    // a plain hover.
    setMouseTracking(true);
    // The box is a child of the chart and the text a child of the box, so its position is in chart
    // coordinates, hiding the box hides the text, and the chart deletes both.
    box_ = new QGraphicsRectItem(chart);
    box_->setBrush(QColor(FIELD));
    box_->setPen(QPen(QColor(DIM_GOLD)));
    box_->setZValue(20);
    text_ = new QGraphicsSimpleTextItem(box_);
    text_->setFont(app_font(8));
    text_->setBrush(QColor(TEXT));
    box_->hide();
}

void HoverChartView::hover_at(QPoint viewport_point) {
    QChart* c = chart();
    const QPointF scene = mapToScene(viewport_point);
    const QPointF at_chart = c->mapFromScene(scene);
    if (!describe_ || c->series().isEmpty() || !c->plotArea().contains(at_chart)) {
        hide_hover();
        return;
    }
    const std::optional<QString> text = describe_(c->mapToValue(at_chart, c->series().front()));
    if (!text) {
        hide_hover();
        return;
    }
    text_->setText(*text);
    // The text has to be set before this, since the box takes its size from it, with room of 4 at
    // the sides and 2 above and below.
    const QRectF bounds = text_->boundingRect().adjusted(-4, -2, 4, 2);
    text_->setPos(4, 2);
    box_->setRect(0, 0, bounds.width(), bounds.height());
    // Beside the pointer, kept inside the plot area.
    QPointF place = at_chart + QPointF(12, 12);
    const QRectF plot = c->plotArea();
    // Flips to the other side of the pointer at the edge: with the plot ending at 400, a box 90
    // wide and the pointer at 350, the box would reach 452, so it starts at 248 instead.
    if (place.x() + bounds.width() > plot.right()) {
        place.setX(at_chart.x() - bounds.width() - 12);
    }
    if (place.y() + bounds.height() > plot.bottom()) {
        place.setY(at_chart.y() - bounds.height() - 12);
    }
    box_->setPos(place);
    box_->show();
}

QString HoverChartView::hover_text() const { return box_->isVisible() ? text_->text() : QString(); }

void HoverChartView::mouseMoveEvent(QMouseEvent* event) {
    hover_at(event->position().toPoint());
    QChartView::mouseMoveEvent(event);
}

void HoverChartView::leaveEvent(QEvent* event) {
    hide_hover();
    QChartView::leaveEvent(event);
}

void HoverChartView::hide_hover() { box_->hide(); }

HoverChartView* chart_view() {
    auto* chart = new QChart;
    chart->setBackgroundBrush(QColor(CARD));
    chart->setBackgroundRoundness(0);
    chart->setPlotAreaBackgroundBrush(QColor(PLOT));
    chart->setPlotAreaBackgroundVisible(true);
    chart->setMargins(QMargins(2, 2, 6, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->legend()->hide();
    auto* view = new HoverChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundBrush(QColor(CARD));
    view->setMinimumSize(120, 60);
    return view;
}

QValueAxis* add_value_axis(QChart* chart, Qt::Alignment side, QAbstractSeries* series,
                           const QString& title) {
    auto* axis = new QValueAxis;
    style_axis(axis, title);
    // The axis must be in the chart before the series can attach to it, and the series must
    // already belong to the same chart. The chart then owns the axis.
    chart->addAxis(axis, side);
    series->attachAxis(axis);
    return axis;
}

QCategoryAxis* add_time_axis(QChart* chart, QAbstractSeries* series, const QString& title) {
    auto* axis = new QCategoryAxis;
    style_axis(axis, title);
    // Puts a label at its category's end value, which set_time_range makes the tick's time, and
    // not midway between two ticks.
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    chart->addAxis(axis, Qt::AlignBottom);
    series->attachAxis(axis);
    return axis;
}

void set_time_range(QCategoryAxis* axis, qint64 from_ms, qint64 to_ms) {
    if (to_ms <= from_ms) {
        to_ms = from_ms + 60 * MINUTE_MS;
    }
    // The old categories go first, since the axis refuses a label it already holds or a value not
    // above the last one. The loop runs over a copy of the labels, so removing inside it is fine.
    for (const QString& label : axis->categoriesLabels()) {
        axis->remove(label);
    }
    const qint64 span_minutes = (to_ms - from_ms) / MINUTE_MS;
    const TimeStep* step = &TIME_STEPS.back();
    for (const TimeStep& s : TIME_STEPS) {
        // A month counts as 30 days here. The first step whose whole count in the span is at most
        // 6 wins: a day holds 8 steps of three hours but 4 of six, so six hours are chosen. Spans
        // too long for every step keep the yearly one.
        const qint64 minutes = s.months > 0 ? s.months * 30LL * 1440 : s.minutes;
        if (span_minutes / minutes <= 6) {
            step = &s;
            break;
        }
    }
    axis->setStartValue(static_cast<double>(from_ms));
    for (QDateTime tick = first_tick(*step, from_ms); tick.toMSecsSinceEpoch() <= to_ms;
         tick = next_tick(*step, tick)) {
        axis->append(tick.toString(QString::fromLatin1(step->format)),
                     static_cast<double>(tick.toMSecsSinceEpoch()));
    }
    axis->setRange(static_cast<double>(from_ms), static_cast<double>(to_ms));
}

void set_value_range(QValueAxis* axis, double low, double high, int intervals) {
    if (high - low < 1e-9) {
        // A flat path at 5 gets the range 4 to 6, and one at 0 gets -1 to 0.
        low -= 1.0;
        high += high == 0.0 ? 0.0 : 1.0;
    }
    // intervals must be above zero. From -3 to 37 with 5 intervals the rough step is 8 and the
    // nice one 10, so the range becomes -10 to 40.
    const double step = nice_step((high - low) / intervals);
    // The tolerance keeps a value on a tick, 0.4 with a step of 0.1, from adding a step.
    axis->setRange(std::floor(low / step + 1e-9) * step, std::ceil(high / step - 1e-9) * step);
    axis->setTickType(QValueAxis::TicksDynamic);
    // Ticks count in whole steps from 0, and the range's ends are multiples of the same step, so
    // both ends carry a tick.
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    axis->setLabelFormat(QStringLiteral("%.%1f").arg(decimals_for(step)));
}

void style_results_table(QTableView* table, const QString& name) {
    table->setObjectName(name);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(18);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setFont(app_font(8, FontStyle::Bold));
    table->setFont(app_font(8));
    table->setWordWrap(false);
    table->setMinimumSize(120, 60);
    // The object name doubles as the id in the selectors, which keeps these rules off tables with
    // other names.
    table->setStyleSheet(
        QStringLiteral(
            "#%8 { background: %1; color: %2; gridline-color: %3;"
            " border: none; selection-background-color: #2a2000; selection-color: %2; %5 }"
            "#%8 QHeaderView::section { background: %4; color: %6;"
            " border: none; border-right: 1px solid %3; border-bottom: 1px solid %6;"
            " padding: 2px 6px; %7 }"
            "#%8 QTableCornerButton::section { background: %4; border: none; }")
            .arg(PLOT, TEXT, RULE, FIELD, font_css(8), AXIS_TEXT, font_css(8, FontStyle::Bold),
                 name));
}

QString utc_text(qint64 ms) {
    return utc(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" UTC");
}

} // namespace orvex::app
