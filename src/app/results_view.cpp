#include "app/results_view.h"

#include "app/style.h"
#include "report/equity.h"
#include "report/monthly.h"
#include "report/trade_decision.h"
#include "report/value_forms.h"
#include "run/run_lines.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QDesktopServices>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <utility>

namespace orvex::app {

namespace {

constexpr const char* WIN_COLOUR = "#27ae60";
constexpr const char* LOSS_COLOUR = "#c0392b";
constexpr const char* MUTED = "#555555";
constexpr const char* RULE = "#1e1e1e";
constexpr const char* PLOT = "#0b0b0b";
const QMargins CHART_MARGINS(2, 0, 6, 0);
// Tick labels a step brighter than dim gold: small text on black needs the contrast.
constexpr const char* AXIS_TEXT = "#a08a48";

constexpr const char* NO_RUN_HINT = "No results yet.\n\nStart a backtest: its equity curve and "
                                    "monthly table appear here.";
constexpr const char* NO_TRADES_HINT = "No decided trades in the last run.";

enum MonthlyColumn {
    COL_PERIOD,
    COL_TRADES,
    COL_WIN_RATE,
    COL_NET,
    COL_PF,
    COL_WINS,
    COL_LOSSES,
    COL_AMBIGUOUS,
    COL_BEST,
    COL_WORST,
    COL_BUY_NET,
    COL_SELL_NET,
    COLUMN_COUNT
};

enum class RowKind { Month, Year, Overall };

QString with_unit(const char* label) {
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(label),
                                         QString::fromUtf8(report::PROFIT_UNIT));
}

QString qt_text(const std::string& text) { return QString::fromStdString(text); }

QString profit_factor_text(std::optional<double> pf) {
    if (!pf) {
        return QStringLiteral("--");
    }
    return std::isinf(*pf) ? QStringLiteral("\u221e") : qt_text(report::fixed(*pf));
}

const char* profit_colour(double value) {
    return value > 0.0 ? WIN_COLOUR : value < 0.0 ? LOSS_COLOUR : MUTED;
}

QValueAxis* add_axis(QChart* chart, Qt::Alignment side, QAbstractSeries* series) {
    auto* axis = new QValueAxis;
    axis->setLabelsFont(app_font(8));
    axis->setLabelsBrush(QColor(AXIS_TEXT));
    axis->setLinePen(QPen(QColor(RULE)));
    axis->setGridLinePen(QPen(QColor(RULE)));
    axis->setMinorGridLineVisible(false);
    axis->setTruncateLabels(false);
    chart->addAxis(axis, side);
    series->attachAxis(axis);
    return axis;
}

QChartView* chart_view(const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setTitleFont(app_font(8, FontStyle::Bold));
    chart->setTitleBrush(QColor(DIM_GOLD));
    chart->setBackgroundBrush(QColor(CARD));
    chart->setBackgroundRoundness(0);
    chart->setPlotAreaBackgroundBrush(QColor(PLOT));
    chart->setPlotAreaBackgroundVisible(true);
    chart->setMargins(CHART_MARGINS);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->legend()->hide();
    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundBrush(QColor(CARD));
    view->setMinimumSize(120, 60);
    return view;
}

// The smallest of 1, 2, 2.5 and 5 times a power of ten that is at least rough.
double nice_step(double rough) {
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        if (factor * magnitude >= rough * (1.0 - 1e-9)) {
            return factor * magnitude;
        }
    }
    return 10.0 * magnitude;
}

QValueAxis* value_axis(QChartView* view, Qt::Orientation orientation) {
    return qobject_cast<QValueAxis*>(view->chart()->axes(orientation).front());
}

// Ticks on whole trade numbers, about five of them.
void set_trade_range(QValueAxis* axis, int trades) {
    axis->setRange(1, std::max(trades, 2));
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(nice_step(std::max(1.0, trades / 5.0)));
    axis->setLabelFormat(QStringLiteral("%d"));
}

// Whole steps over low to high, about `intervals` of them; returns the step. A flat path gets
// a unit of height.
double set_value_range(QValueAxis* axis, double low, double high, int intervals) {
    if (high - low < 1e-9) {
        low -= 1.0;
        high += high == 0.0 ? 0.0 : 1.0;
    }
    const double step = nice_step((high - low) / intervals);
    // The tolerance keeps a value on a tick, 0.4 with a step of 0.1, from adding a step.
    axis->setRange(std::floor(low / step + 1e-9) * step, std::ceil(high / step - 1e-9) * step);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    return step;
}

// Decimals that show every multiple of the step exactly.
int decimals_for(double step) {
    int decimals = 0;
    for (double scaled = step; decimals < 3 && std::abs(scaled - std::round(scaled)) > 1e-6;
         scaled *= 10.0) {
        ++decimals;
    }
    return decimals;
}

// Gives the chart with the narrower labels extra margin, so that both plot areas span the same
// columns and a trade sits at one x in both. Margins beyond CHART_MARGINS are the added part.
void align_plot_areas(QChart* a, QChart* b) {
    const auto natural = [](QChart* chart) {
        const QRectF plot = chart->plotArea();
        const QMargins extra = chart->margins() - CHART_MARGINS;
        return std::pair(plot.left() - extra.left(),
                         chart->size().width() - plot.right() - extra.right());
    };
    const auto [a_left, a_right] = natural(a);
    const auto [b_left, b_right] = natural(b);
    const double left = std::max(a_left, b_left);
    const double right = std::max(a_right, b_right);
    for (const auto& [chart, own_left, own_right] :
         {std::tuple(a, a_left, a_right), std::tuple(b, b_left, b_right)}) {
        const QMargins wanted =
            CHART_MARGINS + QMargins(static_cast<int>(std::lround(left - own_left)), 0,
                                     static_cast<int>(std::lround(right - own_right)), 0);
        if (chart->margins() != wanted) {
            chart->setMargins(wanted);
        }
    }
}

QTableWidgetItem* cell(const QString& text, const char* colour, bool bold, Qt::Alignment align) {
    auto* item = new QTableWidgetItem(text);
    item->setForeground(QColor(colour));
    item->setFont(app_font(8, bold ? FontStyle::Bold : FontStyle::Regular));
    item->setTextAlignment(align | Qt::AlignVCenter);
    return item;
}

void add_row(QTableWidget* table, const QString& label, const report::PeriodRow& row,
             RowKind kind) {
    const report::PeriodFigures& all = row.all;
    const bool total = kind != RowKind::Month;
    // A month without decided trades stays visible but muted, so gaps show.
    const char* text = total ? GOLD : all.trades == 0 ? MUTED : TEXT;
    const auto profit = [&](std::optional<double> value) {
        return value ? qt_text(report::signed_fixed(*value)) : QStringLiteral("--");
    };
    const std::array<QString, COLUMN_COUNT> cells{
        label,
        QString::number(all.trades),
        qt_text(report::percent(all.win_rate())),
        qt_text(report::signed_fixed(all.net)),
        profit_factor_text(all.profit_factor()),
        QString::number(all.wins),
        QString::number(all.losses),
        QString::number(all.ambiguous),
        profit(all.best),
        profit(all.worst),
        qt_text(report::signed_fixed(row.buy.net)),
        qt_text(report::signed_fixed(row.sell.net)),
    };
    const int r = table->rowCount();
    table->insertRow(r);
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        const char* colour = text;
        if (all.trades > 0 && (c == COL_NET || c == COL_BUY_NET || c == COL_SELL_NET)) {
            colour = profit_colour(c == COL_NET       ? all.net
                                   : c == COL_BUY_NET ? row.buy.net
                                                      : row.sell.net);
        }
        auto* item = cell(cells[static_cast<std::size_t>(c)], colour, total,
                          c == COL_PERIOD ? Qt::AlignLeft : Qt::AlignRight);
        if (total) {
            item->setBackground(QColor(FIELD));
        }
        table->setItem(r, c, item);
    }
}

QTableWidget* monthly_table_widget() {
    auto* table = new QTableWidget(0, COLUMN_COUNT);
    table->setObjectName(QStringLiteral("monthly"));
    table->setHorizontalHeaderLabels({
        QStringLiteral("Month"),
        QStringLiteral("Trades"),
        QStringLiteral("Win rate"),
        with_unit("Net"),
        QStringLiteral("PF"),
        QStringLiteral("Wins"),
        QStringLiteral("Losses"),
        QStringLiteral("Ambig"),
        QStringLiteral("Best"),
        QStringLiteral("Worst"),
        QStringLiteral("BUY net"),
        QStringLiteral("SELL net"),
    });
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(18);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setFont(app_font(8, FontStyle::Bold));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setFocusPolicy(Qt::NoFocus);
    table->setWordWrap(false);
    table->setMinimumSize(120, 60);
    table->setStyleSheet(
        QStringLiteral("QTableWidget#monthly { background: %1; color: %2; gridline-color: %3;"
                       " border: none; selection-background-color: #2a2000; %5 }"
                       "QTableWidget#monthly QHeaderView::section { background: %4; color: %6;"
                       " border: none; border-right: 1px solid %3; border-bottom: 1px solid %6;"
                       " padding: 2px 6px; %7 }"
                       "QTableWidget#monthly QTableCornerButton::section { background: %4;"
                       " border: none; }")
            .arg(PLOT, TEXT, RULE, FIELD, font_css(8), DIM_GOLD, font_css(8, FontStyle::Bold)));
    return table;
}

void fill_monthly(QTableWidget* table, const report::MonthlyTable& figures) {
    table->setUpdatesEnabled(false);
    table->setRowCount(0);
    for (const report::MonthRow& row : figures.months) {
        add_row(table, qt_text(report::month_text(row.month)), row, RowKind::Month);
    }
    // With one year its total row would repeat the overall one.
    for (const report::YearRow& row :
         figures.years.size() > 1 ? figures.years : std::vector<report::YearRow>{}) {
        add_row(table, QStringLiteral("%1 total").arg(static_cast<int>(row.year)), row,
                RowKind::Year);
    }
    add_row(table, QStringLiteral("Total"), figures.overall, RowKind::Overall);
    table->resizeColumnsToContents();
    table->setUpdatesEnabled(true);
}

QLabel* styled_label(const QString& text, const char* colour, int points, FontStyle style) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; %2")
                             .arg(colour, font_css(points, style)));
    return label;
}

QString summary_text(const engine::Stats& s) {
    const QString ambiguous =
        s.ambiguous > 0 ? QStringLiteral(" (+%1 ambi)").arg(s.ambiguous) : QString();
    return QStringLiteral("%1 trades%2 &middot; win %3 &middot; net "
                          "<span style=\"color:%4\">%5 %6</span> &middot; max DD %7 %6")
        .arg(s.total)
        .arg(ambiguous, qt_text(report::percent(s.winrate)), profit_colour(s.total_pts),
             qt_text(report::signed_fixed(s.total_pts)), QString::fromUtf8(report::PROFIT_UNIT),
             qt_text(report::fixed(s.max_drawdown_pts)));
}

} // namespace

ResultsView::ResultsView(QWidget* parent)
    : QWidget(parent), open_url([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    setObjectName(QStringLiteral("card"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#card { background: %1; }"
                                 "QSplitter::handle { background: %2; }")
                      .arg(CARD, RULE));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);

    auto* bar = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    caption = styled_label(QStringLiteral("RESULTS"), GOLD, 9, FontStyle::Bold);
    summary = styled_label(QString(), TEXT, 8, FontStyle::Regular);
    summary->setTextFormat(Qt::RichText);
    claims = styled_label(QString(), TEXT, 8, FontStyle::Regular);
    claims->setWordWrap(true);
    claims->hide();
    // A long file name or summary never widens the window.
    for (QLabel* label : {caption, summary, claims}) {
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    titles->addWidget(caption);
    titles->addWidget(summary);
    titles->addWidget(claims);
    bar->addLayout(titles, 1);
    btn_open_workbook = new QPushButton(QStringLiteral("OPEN WORKBOOK"));
    btn_open_folder = new QPushButton(QStringLiteral("Open folder"));
    for (QPushButton* button : {btn_open_workbook, btn_open_folder}) {
        button->setCursor(Qt::PointingHandCursor);
        bar->addWidget(button, 0, Qt::AlignVCenter);
    }
    connect(btn_open_workbook, &QPushButton::clicked, this, [this] { open(*workbook_); });
    connect(btn_open_folder, &QPushButton::clicked, this,
            [this] { open(workbook_->parent_path()); });
    layout->addLayout(bar);

    hint = styled_label(QString::fromUtf8(NO_RUN_HINT), DIM_GOLD, 9, FontStyle::Regular);
    hint->setAlignment(Qt::AlignCenter);

    auto* charts = new QWidget;
    auto* chart_column = new QVBoxLayout(charts);
    chart_column->setContentsMargins(0, 0, 0, 0);
    chart_column->setSpacing(2);
    equity_chart = chart_view(with_unit("EQUITY"));
    drawdown_chart = chart_view(with_unit("DRAWDOWN"));
    chart_column->addWidget(equity_chart, 5);
    chart_column->addWidget(drawdown_chart, 4);

    equity_series = new QLineSeries;
    equity_series->setPen(QPen(QColor(GOLD), 2));
    equity_series->setMarkerSize(6);
    equity_chart->chart()->addSeries(equity_series);

    drawdown_series = new QLineSeries;
    // The area fills between the drawdown and this zero line.
    auto* zero_line = new QLineSeries;
    drawdown_area = new QAreaSeries(drawdown_series, zero_line);
    QColor fill(LOSS_COLOUR);
    fill.setAlpha(110);
    drawdown_area->setBrush(fill);
    drawdown_area->setPen(QPen(QColor(LOSS_COLOUR), 1));
    drawdown_chart->chart()->addSeries(drawdown_area);

    for (QChartView* view : {equity_chart, drawdown_chart}) {
        QAbstractSeries* series = view->chart()->series().front();
        QValueAxis* trades = add_axis(view->chart(), Qt::AlignBottom, series);
        // The drawdown chart below numbers the trades for both.
        trades->setLabelsVisible(view == drawdown_chart);
        add_axis(view->chart(), Qt::AlignLeft, series);
        connect(view->chart(), &QChart::plotAreaChanged, this,
                [this] { align_plot_areas(equity_chart->chart(), drawdown_chart->chart()); });
    }

    monthly = monthly_table_widget();
    auto* split = new QSplitter(Qt::Horizontal);
    split->setChildrenCollapsible(false);
    split->setHandleWidth(3);
    split->addWidget(charts);
    split->addWidget(monthly);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    // Proportions: the table's wide natural size would otherwise squeeze the charts.
    split->setSizes({550, 450});

    pages = new QStackedWidget;
    pages->addWidget(hint);
    pages->addWidget(split);
    layout->addWidget(pages, 1);

    set_workbook(std::nullopt);
}

QSize ResultsView::sizeHint() const { return {320, 160}; }

QSize ResultsView::minimumSizeHint() const { return {320, 160}; }

void ResultsView::show_results(const run::RunResults& results) {
    set_workbook(results.workbook);
    caption->setText(results.workbook
                         ? QStringLiteral("RESULTS  \u00b7  ") +
                               QString::fromStdString(results.workbook->filename().string())
                         : QStringLiteral("RESULTS  \u00b7  workbook not saved"));
    const auto claimed = run::lines::claims(results.claims);
    claims->setText(claimed ? QString::fromStdString(claimed->text).trimmed() : QString());
    claims->setVisible(claimed.has_value());
    const std::vector<report::EquityRow> rows = report::equity_rows(results.results);
    if (rows.empty()) {
        summary->clear();
        hint->setText(QString::fromUtf8(NO_TRADES_HINT));
        pages->setCurrentWidget(hint);
        return;
    }
    summary->setText(summary_text(results.stats));

    QList<QPointF> equity, drawdown;
    equity.reserve(static_cast<qsizetype>(rows.size()));
    drawdown.reserve(static_cast<qsizetype>(rows.size()));
    // The equity range always holds zero, so the path reads against break-even.
    double low = 0.0, high = 0.0, deepest = 0.0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double x = static_cast<double>(i + 1);
        equity.append({x, rows[i].cumulative});
        drawdown.append({x, rows[i].drawdown});
        low = std::min(low, rows[i].cumulative);
        high = std::max(high, rows[i].cumulative);
        deepest = std::min(deepest, rows[i].drawdown);
    }
    equity_series->replace(equity);
    // Markers help a short path and would clutter a long one.
    equity_series->setPointsVisible(rows.size() <= 30);
    drawdown_series->replace(drawdown);
    drawdown_area->lowerSeries()->replace({{1.0, 0.0}, {static_cast<double>(rows.size()), 0.0}});

    const int trades = static_cast<int>(rows.size());
    for (QChartView* view : {equity_chart, drawdown_chart}) {
        set_trade_range(value_axis(view, Qt::Horizontal), trades);
    }
    QValueAxis* equity_axis = value_axis(equity_chart, Qt::Vertical);
    QValueAxis* drawdown_axis = value_axis(drawdown_chart, Qt::Vertical);
    for (const auto& [axis, step] :
         {std::pair(equity_axis, set_value_range(equity_axis, low, high, 4)),
          std::pair(drawdown_axis, set_value_range(drawdown_axis, deepest, 0.0, 2))}) {
        axis->setLabelFormat(QStringLiteral("%.%1f").arg(decimals_for(step)));
    }

    fill_monthly(monthly, report::monthly_table(results.results));
    pages->setCurrentIndex(1);
}

void ResultsView::set_workbook(std::optional<std::filesystem::path> workbook) {
    workbook_ = std::move(workbook);
    const bool saved = workbook_.has_value();
    btn_open_workbook->setEnabled(saved);
    btn_open_folder->setEnabled(saved);
    set_button_style(btn_open_workbook, saved ? ButtonStyle::Gold : ButtonStyle::Disabled, 5);
    set_button_style(btn_open_folder, saved ? ButtonStyle::Dim : ButtonStyle::Disabled, 5);
    btn_open_workbook->setToolTip(saved ? QString::fromStdString(workbook_->string()) : QString());
}

void ResultsView::open(const std::filesystem::path& target) {
    const QString path = QString::fromStdString(target.string());
    if (!open_url(QUrl::fromLocalFile(path))) {
        QMessageBox::critical(this, QStringLiteral("ORVEX"),
                              QStringLiteral("Could not open: ") + path);
    }
}

} // namespace orvex::app
