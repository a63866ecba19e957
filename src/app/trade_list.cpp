/*
 * Shows the trades of a run as a sortable table with the details of the selected one beside it.
 * TradeTableModel answers for each cell by role: sort value, colour, alignment or text. A sort
 * proxy stands between model and table, so table rows and model rows can differ and are mapped in
 * both directions. A change of the current row, by the user or by select_trade, leads to
 * show_trade, which fills the verdict, message and chart from the model's trade and the shared
 * candles.
 */
#include "app/trade_list.h"

#include "app/monthly_table.h"
#include "app/style.h"
#include "app/trade_chart.h"
#include "report/value_forms.h"

#include <QChart>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orvex::app {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

QString price(double value) { return text(report::fixed(value)); }

// The second target with the fallback gives "TP2* @ " and the price; verdict_text explains the
// star.
QString target_text(const engine::TradeResult& t) {
    return (t.used_fallback ? QStringLiteral("TP%1*") : QStringLiteral("TP%1")).arg(t.tp_num) +
           QStringLiteral(" @ ") + price(t.tp_used);
}

// Ambiguous leaves the switch and gets the blue at the end, so the function returns a colour for
// any value.
QColor outcome_colour(engine::Outcome outcome) {
    switch (outcome) {
    case engine::Outcome::Win:
        return QColor(WIN_COLOUR);
    case engine::Outcome::Loss:
        return QColor(LOSS_TEXT);
    case engine::Outcome::BreakEven:
        return QColor("#b48ead");
    case engine::Outcome::Ambiguous:
        break;
    }
    return QColor("#5b8cdb");
}

qint64 ms_of(engine::Timestamp t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// The verdict of a trade in a line: its outcome, target, points and R.
QString verdict_text(const engine::TradeResult& t) {
    // One arg call with all five values fills the placeholders in a single pass, so a percent sign
    // inside a value is not taken for another placeholder.
    QString out = QStringLiteral("%1 %2 \u00b7 %3 \u00b7 entry %4 \u00b7 SL %5")
                      .arg(text(std::string(engine::to_text(t.result))),
                           QLatin1String(t.direction == signal::Direction::Buy ? "BUY" : "SELL"),
                           target_text(t), price(t.entry), price(t.sl));
    if (t.result == engine::Outcome::Ambiguous) {
        out += QStringLiteral(" \u00b7 win %1 / loss %2 pts")
                   .arg(text(report::signed_fixed(t.pnl_win_pts)),
                        text(report::signed_fixed(t.pnl_loss_pts)));
    } else {
        out += QStringLiteral(" \u00b7 %1 pts").arg(text(report::signed_fixed(t.pnl_pts)));
    }
    if (const auto r = t.r_multiple) {
        out += QStringLiteral(" \u00b7 %1 R").arg(text(report::signed_fixed(*r)));
    }
    out += QStringLiteral("\nmessage %1 \u00b7 closed %2")
               .arg(utc_text(ms_of(t.msg_time)), utc_text(ms_of(t.hit_candle)));
    if (t.used_fallback) {
        out += QStringLiteral(" \u00b7 * fewer targets than asked: the last one was used");
    }
    return out;
}

} // namespace

// The headings stand in the order of the Column enum and must be changed together with it, as
// data() picks a value by column number.
TradeTableModel::TradeTableModel()
    : RowsModel({"Time (UTC)", "Side", "Entry", "SL", "TP", "Result", "Points", "R", "MFE", "MAE",
                 "Money"}) {}

QVariant TradeTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const engine::TradeResult& t = trade(index.row());
    const auto column = static_cast<Column>(index.column());
    const bool ambiguous = t.result == engine::Outcome::Ambiguous;
    if (role == SORT_ROLE) {
        switch (column) {
        case Time:
            return QVariant::fromValue(ms_of(t.msg_time));
        case Side:
            return static_cast<int>(t.direction);
        case Entry:
            return t.entry;
        case Stop:
            return t.sl;
        case Target:
            return t.tp_used;
        case Result:
            return static_cast<int>(t.result);
        case Points:
            // An ambiguous trade shows two values but can sort by only one: the loss.
            return ambiguous ? t.pnl_loss_pts : t.pnl_pts;
        case R:
            // A trade without this value gets a very low number, so it sorts below the ordinary
            // ones; Money does the same with a number lower still.
            return t.r_multiple.value_or(-1e9);
        case Mfe:
            return t.mfe_pts;
        case Mae:
            return t.mae_pts;
        case Money:
            return t.pnl_money.value_or(-1e18);
        case ColumnCount:
            break;
        }
        return {};
    }
    if (role == Qt::ForegroundRole) {
        return column == Result || column == Points || column == R || column == Money
                   ? outcome_colour(t.result)
                   : QColor(TEXT);
    }
    if (role == Qt::TextAlignmentRole) {
        return column == Time || column == Side || column == Result
                   ? int(Qt::AlignLeft | Qt::AlignVCenter)
                   : int(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (column) {
    case Time:
        return utc_text(ms_of(t.msg_time)).chopped(4);
    case Side:
        return QLatin1String(t.direction == signal::Direction::Buy ? "BUY" : "SELL");
    case Entry:
        return price(t.entry);
    case Stop:
        return price(t.sl);
    case Target:
        return target_text(t);
    case Result:
        return text(std::string(engine::to_text(t.result)));
    case Points:
        return ambiguous ? QStringLiteral("%1 / %2").arg(text(report::signed_fixed(t.pnl_win_pts)),
                                                         text(report::signed_fixed(t.pnl_loss_pts)))
                         : text(report::signed_fixed(t.pnl_pts));
    case R: {
        const auto r = t.r_multiple;
        return r ? text(report::signed_fixed(*r)) : QStringLiteral("--");
    }
    case Mfe:
        return text(report::fixed(t.mfe_pts));
    case Mae:
        return text(report::fixed(t.mae_pts));
    case Money:
        return t.pnl_money ? text(report::signed_fixed(*t.pnl_money)) : QStringLiteral("--");
    case ColumnCount:
        break;
    }
    return {};
}

TradesPage::TradesPage(QWidget* parent) : QWidget(parent) {
    auto* row = new QVBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    model = new TradeTableModel;
    // The model's constructor takes no parent, so the page becomes its owner here.
    model->setParent(this);
    sorted = new QSortFilterProxyModel(this);
    sorted->setSourceModel(model);
    // Without this role the proxy would compare the displayed text, where "10.00" comes before
    // "9.00".
    sorted->setSortRole(TradeTableModel::SORT_ROLE);
    table = new QTableView;
    style_results_table(table, QStringLiteral("trades"));
    table->setModel(sorted);
    table->setSortingEnabled(true);
    // Enabling sorting sorts by whatever the header indicates at that moment, so the wanted order,
    // oldest first, is set afterwards.
    table->sortByColumn(TradeTableModel::Time, Qt::AscendingOrder);
    table->setToolTip(QStringLiteral("Click a heading to sort; select a trade to see its message "
                                     "and chart. R: points over the stop distance; MFE and MAE: "
                                     "the best and worst the trade stood at, in points."));

    auto* detail = new QWidget;
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(6, 0, 0, 0);
    column->setSpacing(4);
    verdict = new QLabel(QStringLiteral("Select a trade to see its message and chart."));
    verdict->setObjectName(QStringLiteral("trade_verdict"));
    verdict->setWordWrap(true);
    verdict->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; %2").arg(TEXT, font_css(8)));
    message = new QPlainTextEdit;
    message->setObjectName(QStringLiteral("trade_message"));
    message->setReadOnly(true);
    message->setFont(app_font(8));
    // Room for about five lines; longer messages scroll, and the chart, alone in having a stretch
    // factor, takes the remaining height.
    message->setMaximumHeight(QFontMetrics(message->font()).lineSpacing() * 5 + 10);
    message->setStyleSheet(QStringLiteral("QPlainTextEdit#trade_message { background: %1; color: "
                                          "%2; border: 1px solid %3; }")
                               .arg(PLOT, TEXT, RULE));
    candle_chart = chart_view();
    candle_chart->setObjectName(QStringLiteral("trade_chart"));
    column->addWidget(verdict);
    column->addWidget(message);
    column->addWidget(candle_chart, 1);

    split_ = new QSplitter(Qt::Horizontal);
    split_->setChildrenCollapsible(false);
    split_->setHandleWidth(5);
    split_->addWidget(table);
    split_->addWidget(detail);
    split_->setStretchFactor(0, 1);
    split_->setStretchFactor(1, 1);
    row->addWidget(split_);

    // setModel gives the table a new selection model, so this connection has to come after it.
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) {
                    // current is a row of the sorted view, while show_trade expects a row of the
                    // model.
                    show_trade(sorted->mapToSource(current).row());
                }
            });
}

void TradesPage::set_trades(std::vector<engine::TradeResult> trades,
                            std::shared_ptr<const engine::CandleSeries> candles) {
    // Stored before anything is selected: select_trade below can run show_trade at once, which
    // draws from candles_.
    candles_ = std::move(candles);
    // The money column only where risk sizing gave the trades a money result.
    const bool sized = std::any_of(trades.begin(), trades.end(),
                                   [](const engine::TradeResult& t) { return t.pnl_money; });
    // The vector is given away here, which is why sized is worked out before.
    model->set_rows(std::move(trades));
    table->setColumnHidden(TradeTableModel::Money, !sized);
    table->resizeColumnsToContents();
    // The list shows all its columns as far as the trade's chart keeps 45 % of the width.
    const int total = std::max(split_->width(), 640);
    // With 1000 pixels and a table needing 700, the list gets 550 and the chart side 450; a table
    // needing 400 gets just that. The floor of 640 covers a splitter that has no real width yet.
    const int list = std::min(full_width(table), total * 55 / 100);
    split_->setSizes({list, total - list});
    // The details are reset first, so a run without trades does not keep showing the previous one.
    // With a null series the default trade passed to the chart is not read.
    verdict->setText(QStringLiteral("Select a trade to see its message and chart."));
    message->clear();
    show_trade_chart(candle_chart, nullptr, {});
    if (model->rowCount() > 0) {
        // This is the first trade in the model, which need not be the top row of the sorted table.
        select_trade(0);
    }
}

// Setting the current index emits currentRowChanged when the row changes, and that fills the
// details; if the row is already current, they stay as they are.
void TradesPage::select_trade(int row) const {
    const QModelIndex at = sorted->mapFromSource(model->index(row, 0));
    table->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    table->scrollTo(at);
}

void TradesPage::show_trade(int row) {
    const engine::TradeResult& t = model->trade(row);
    verdict->setText(verdict_text(t));
    message->setPlainText(QString::fromStdString(t.msg_preview));
    // The chart keeps its own merged candles and does not hold on to this pointer.
    show_trade_chart(candle_chart, candles_.get(), t);
}

} // namespace orvex::app
