/*
 * Draws one trade as a candle chart. trade_candles cuts the stretch around the trade out of the
 * candle series and merges it into buckets; show_trade_chart empties the chart, adds those candles
 * and lays the price levels, message time and exit over them. Along the way it widens one low/high
 * pair that later sets the price axis. A series has to be in the chart before axes are attached to
 * it, and times are epoch milliseconds throughout the drawing.
 */
#include "app/trade_chart.h"

#include "app/style.h"
#include "report/value_forms.h"

#include <QCandlestickSeries>
#include <QCandlestickSet>
#include <QCategoryAxis>
#include <QChart>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

namespace orvex::app {

namespace {

using std::chrono::minutes;

// In ascending order: trade_candles takes the first length that fits, and the last one when none
// does.
constexpr std::array<int, 10> BUCKET_MINUTES = {1, 2, 5, 15, 30, 60, 120, 240, 480, 1440};

qint64 ms_of(engine::Timestamp t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

QLineSeries* level_line(QChart* chart, qint64 from, qint64 to, double price, const QColor& colour,
                        Qt::PenStyle style, qreal width = 1.0) {
    auto* line = new QLineSeries;
    QPen pen(colour, width);
    pen.setStyle(style);
    line->setPen(pen);
    line->append(static_cast<double>(from), price);
    line->append(static_cast<double>(to), price);
    chart->addSeries(line);
    return line;
}

QScatterSeries* marker(QChart* chart, qint64 at, double price, const QColor& colour,
                       QScatterSeries::MarkerShape shape) {
    auto* point = new QScatterSeries;
    point->setMarkerShape(shape);
    point->setMarkerSize(9);
    point->setColor(colour);
    point->setBorderColor(QColor(BG));
    point->append(static_cast<double>(at), price);
    chart->addSeries(point);
    return point;
}

void clear_chart(QChart* chart) {
    chart->removeAllSeries();
    // removeAllSeries deletes the series, but removeAxis hands ownership back, so without the
    // delete each redraw would leak its axes.
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
}

QString price_text(double price) { return QString::fromStdString(report::fixed(price)); }

} // namespace

std::vector<ChartCandle> trade_candles(const engine::CandleSeries& series,
                                       const engine::TradeResult& trade, int max_candles) {
    // The end is never earlier than the message, which keeps the span from turning negative.
    const auto close_at = std::max(trade.hit_candle, trade.msg_time);
    const auto span = std::max<engine::Timestamp::duration>(close_at - trade.msg_time, minutes(30));
    const auto pad = std::max<engine::Timestamp::duration>(span / 4, minutes(15));
    const auto& times = series.time();
    // Both searches need the times in ascending order. A candle exactly on either end of the
    // window is included.
    const auto first = std::lower_bound(times.begin(), times.end(), trade.msg_time - pad);
    const auto last = std::upper_bound(first, times.end(), close_at + pad);
    const auto total = std::chrono::duration_cast<minutes>(span + 2 * pad).count();
    int bucket = BUCKET_MINUTES.back();
    // An eight-hour trade has a span of 480 minutes and a pad of 120, so total is 720. Buckets of
    // 5 minutes would give 144, those of 15 give 48, so the default limit of 90 leads to 15
    // minutes.
    for (const int b : BUCKET_MINUTES) {
        if (total / b <= max_candles) {
            bucket = b;
            break;
        }
    }
    const qint64 bucket_ms = bucket * 60'000LL;
    std::vector<ChartCandle> out;
    for (auto it = first; it != last; ++it) {
        const auto k = static_cast<std::size_t>(it - times.begin());
        // The division rounds down to a bucket border counted from the epoch, not from the
        // message: with 15 minutes, 10:07 goes to 10:00.
        const qint64 start = ms_of(*it) / bucket_ms * bucket_ms;
        // Ascending times make the last bucket the only one to compare with. Buckets without
        // source candles get no entry.
        if (out.empty() || out.back().ms != start) {
            out.push_back(
                {start, series.open()[k], series.high()[k], series.low()[k], series.close()[k]});
            continue;
        }
        ChartCandle& c = out.back();
        // The open stays that of the bucket's first source candle; the close ends up as the last
        // one's.
        c.high = std::max(c.high, series.high()[k]);
        c.low = std::min(c.low, series.low()[k]);
        c.close = series.close()[k];
    }
    return out;
}

void show_trade_chart(HoverChartView* view, const engine::CandleSeries* series,
                      const engine::TradeResult& trade) {
    QChart* chart = view->chart();
    clear_chart(chart);
    view->hide_hover();
    const auto candles =
        series != nullptr ? trade_candles(*series, trade) : std::vector<ChartCandle>{};
    if (candles.empty()) {
        view->set_describe(nullptr);
        return;
    }
    auto* sticks = new QCandlestickSeries;
    sticks->setIncreasingColor(QColor(WIN_COLOUR));
    sticks->setDecreasingColor(QColor(LOSS_COLOUR));
    sticks->setPen(QPen(QColor(AXIS_TEXT), 1));
    sticks->setBodyWidth(0.7);
    // Stop and entry start the range, so both stay in view when no candle reaches them.
    double low = std::min({trade.sl, trade.entry}), high = std::max({trade.sl, trade.entry});
    for (const ChartCandle& c : candles) {
        sticks->append(
            new QCandlestickSet(c.open, c.high, c.low, c.close, static_cast<qreal>(c.ms)));
        low = std::min(low, c.low);
        high = std::max(high, c.high);
    }
    chart->addSeries(sticks);
    const qint64 from = candles.front().ms;
    // A candle's ms is its start, so the right edge lies one step further, measured between the
    // first two candles: starts at 10:00, 10:15 and so on to 12:00 give 12:15. A lone candle gets
    // one minute.
    const qint64 to = candles.back().ms + (candles.size() > 1 ? candles[1].ms - from : 60'000);
    std::vector<QAbstractSeries*> marks;
    for (std::size_t i = 0; i < trade.tp_list.size(); ++i) {
        const bool used = static_cast<int>(i + 1) == trade.tp_num;
        marks.push_back(level_line(chart, from, to, trade.tp_list[i],
                                   QColor(used ? WIN_COLOUR : "#1d6b3e"),
                                   used ? Qt::SolidLine : Qt::DashLine, used ? 1.5 : 1.0));
        // Only the target used widens the range; the others may fall outside it, so that a distant
        // target does not flatten the candles.
        if (used) {
            low = std::min(low, trade.tp_list[i]);
            high = std::max(high, trade.tp_list[i]);
        }
    }
    marks.push_back(level_line(chart, from, to, trade.sl, QColor(LOSS_TEXT), Qt::DashLine, 1.5));
    marks.push_back(level_line(chart, from, to, trade.entry, QColor(GOLD), Qt::SolidLine, 1.5));
    const qint64 sent = ms_of(trade.msg_time);
    auto* message = new QLineSeries;
    message->setPen(QPen(QColor(MUTED_TEXT), 1, Qt::DotLine));
    message->append(static_cast<double>(sent), low);
    message->append(static_cast<double>(sent), high);
    chart->addSeries(message);
    marks.push_back(message);
    marks.push_back(
        marker(chart, sent, trade.entry, QColor(GOLD), QScatterSeries::MarkerShapeCircle));
    if (const auto exit = trade.exit_price) {
        marks.push_back(
            marker(chart, ms_of(trade.hit_candle), *exit,
                   QColor(trade.result == engine::Outcome::Loss ? LOSS_TEXT : WIN_COLOUR),
                   QScatterSeries::MarkerShapeTriangle));
    }
    // Candlesticks take no category axis: they stand on a hidden value axis of the same range,
    // and the marks carry the axis with the UTC times.
    auto* candle_time = new QValueAxis;
    chart->addAxis(candle_time, Qt::AlignBottom);
    sticks->attachAxis(candle_time);
    candle_time->setRange(static_cast<double>(from), static_cast<double>(to));
    candle_time->setVisible(false);
    QCategoryAxis* time = add_time_axis(chart, marks.front(), QStringLiteral("Time (UTC)"));
    // Prices from 100 to 110 get a margin of 0.81 on both sides; the added 0.01 keeps some height
    // when low equals high.
    const double margin = (high - low) * 0.08 + 0.01;
    QValueAxis* prices = add_value_axis(chart, Qt::AlignRight, sticks, QStringLiteral("Price"));
    for (QAbstractSeries* s : marks) {
        s->attachAxis(time);
        s->attachAxis(prices);
    }
    set_time_range(time, from, to);
    set_value_range(prices, low - margin, high + margin, 5);
    // The callback outlives this function, so it holds its own copy of the candles.
    view->set_describe([candles](QPointF v) -> std::optional<QString> {
        // Finds the first candle starting after the pointer; the one before it is described. Left
        // of the first candle there is none, while right of the last start the last candle is
        // used.
        const auto at = std::upper_bound(
            candles.begin(), candles.end(), v.x(),
            [](double x, const ChartCandle& c) { return x < static_cast<double>(c.ms); });
        if (at == candles.begin()) {
            return std::nullopt;
        }
        const ChartCandle& c = *(at - 1);
        return utc_text(c.ms) + QStringLiteral("\nO %1  H %2  L %3  C %4")
                                    .arg(price_text(c.open), price_text(c.high), price_text(c.low),
                                         price_text(c.close));
    });
}

} // namespace orvex::app
