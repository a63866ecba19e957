#pragma once

#include <QChartView>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

class QAbstractSeries;
class QCategoryAxis;
class QChart;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QTableView;
class QValueAxis;

namespace orvex::app {

// The colours of the results views beside the palette's.
inline constexpr const char* WIN_COLOUR = "#27ae60";
inline constexpr const char* LOSS_COLOUR = "#c0392b";
inline constexpr const char* RULE = "#1e1e1e";
inline constexpr const char* PLOT = "#0b0b0b";
// Tick labels and axis titles a step brighter than dim gold: small text on black.
inline constexpr const char* AXIS_TEXT = "#a08a48";

// A chart view that tells the value under the pointer: describe gets the pointer's place in the
// values of the chart's first series and answers the text to show there (none: nothing), which
// a small box beside the pointer shows until the pointer leaves.
class HoverChartView : public QChartView {
    Q_OBJECT
public:
    using Describe = std::function<std::optional<QString>(QPointF value)>;

    explicit HoverChartView(QChart* chart, QWidget* parent = nullptr);

    void set_describe(Describe describe) { describe_ = std::move(describe); }
    // Shows what describe tells for the value under the viewport point, as a move there would.
    void hover_at(QPoint viewport_point);
    // The text shown now; empty when nothing is.
    QString hover_text() const;
    // Takes the box away, as when the chart shows new values.
    void hide_hover();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Describe describe_;
    QGraphicsRectItem* box_ = nullptr;
    QGraphicsSimpleTextItem* text_ = nullptr;
};

// A dark chart in a hover view, without legend and with small margins.
HoverChartView* chart_view();

// A value axis in the results' look, on side of the chart, for series; title may be empty.
QValueAxis* add_value_axis(QChart* chart, Qt::Alignment side, QAbstractSeries* series,
                           const QString& title = {});
// A time axis (milliseconds since the epoch) whose labels are UTC times.
QCategoryAxis* add_time_axis(QChart* chart, QAbstractSeries* series, const QString& title = {});

// Labels the time axis from from_ms to to_ms with about six UTC times at round steps.
void set_time_range(QCategoryAxis* axis, qint64 from_ms, qint64 to_ms);

// Whole steps over low to high, about `intervals` of them, with labels that show every step
// exactly; a flat path gets a unit of height.
void set_value_range(QValueAxis* axis, double low, double high, int intervals);

// Dresses a results table and names it: dark rows selected whole, a gold-rimmed header, small
// rows of text that does not wrap, no editing.
void style_results_table(QTableView* table, const QString& name);

// "2024-03-05 08:14 UTC" for milliseconds since the epoch.
QString utc_text(qint64 ms);

} // namespace orvex::app
