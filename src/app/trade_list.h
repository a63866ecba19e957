#pragma once

#include "app/chart_parts.h"
#include "app/rows_model.h"
#include "engine/candle_series.h"
#include "engine/trade_result.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QSortFilterProxyModel;
class QSplitter;
class QTableView;

namespace orvex::app {

// The trades of a run, one row each: time, side, entry, stop, target, result, points, R, the
// excursions and, with risk sizing, the money result. The sort role gives each column's value as
// a number (or the time), so that sorting is by value.
class TradeTableModel : public RowsModel<engine::TradeResult, 11> {
public:
    enum Column {
        Time,
        Side,
        Entry,
        Stop,
        Target,
        Result,
        Points,
        R,
        Mfe,
        Mae,
        Money,
        ColumnCount
    };
    static constexpr int SORT_ROLE = Qt::UserRole;

    TradeTableModel();
    const engine::TradeResult& trade(int r) const { return row(r); }
    QVariant data(const QModelIndex& index, int role) const override;
};

// The Trades view of the results: the sortable list, and for the selected trade its message
// text, its verdict and a candle chart of the trade.
class TradesPage : public QWidget {
    Q_OBJECT
public:
    explicit TradesPage(QWidget* parent = nullptr);

    // candles may be null (a comparison's channel): the chart then stays empty.
    void set_trades(std::vector<engine::TradeResult> trades,
                    std::shared_ptr<const engine::CandleSeries> candles);
    // Selects the row showing the trade at `row` of the model (unsorted order).
    void select_trade(int row) const;

    QTableView* table = nullptr;
    TradeTableModel* model = nullptr;
    QSortFilterProxyModel* sorted = nullptr;
    QLabel* verdict = nullptr;
    QPlainTextEdit* message = nullptr;
    HoverChartView* candle_chart = nullptr;

private:
    void show_trade(int row);

    std::shared_ptr<const engine::CandleSeries> candles_;
    QSplitter* split_ = nullptr;
};

} // namespace orvex::app
