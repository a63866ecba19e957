/*
 * Shows the outcome of a backtest: a hint, the tabs of one run, or a comparison of several
 * channels, as the three pages of a stack. show_results() picks between run and comparison, and a
 * click on a channel goes through show_channel(), which wraps its figures as a run and passes them
 * to show_run(), the one place that fills the tabs. The comparison is kept in comparison_results_
 * for the way back, and the trades on display in shown_ so that the curve can be redrawn in
 * another unit. workbook_ is what the two open buttons act on, and set_workbook() keeps it in step
 * with their enabled state.
 */
#include "app/results_view.h"

#include "app/comparison_view.h"
#include "app/equity_charts.h"
#include "app/figure_tables.h"
#include "app/message_list.h"
#include "app/monthly_table.h"
#include "app/style.h"
#include "app/trade_list.h"
#include "report/equity.h"
#include "report/monthly.h"
#include "report/value_forms.h"
#include "run/run_lines.h"

#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace orvex::app {

namespace {

constexpr const char* NO_RUN_HINT = "No results yet.\n\nStart a backtest: its equity curve, "
                                    "monthly table and trades appear here.";
constexpr const char* NO_TRADES_HINT = "No decided trades in the last run.";

// The views of a run, by their place in the inner tabs.
enum View { OVERVIEW, TRADES, TP_LEVELS, HOURS, MESSAGES };

QString qt_text(const std::string& text) { return QString::fromStdString(text); }

// The transparent background lets the card behind the label show through.
QLabel* styled_label(const QString& text, const char* colour, int points, FontStyle style) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; %2")
                             .arg(colour, font_css(points, style)));
    return label;
}

// Returns HTML, so the label that shows it has to render rich text, as the summary does.
QString signed_span(double value, const QString& unit) {
    return QStringLiteral("<span style=\"color:%1\">%2%3</span>")
        .arg(profit_colour(value), qt_text(report::signed_fixed(value)), unit);
}

// The run's figures as the workbook defines them beyond the results block: BE trades are
// decided, the drawdown is the account's (close order, from 0).
QString summary_text(const engine::Stats& s) {
    const QString pts = QStringLiteral(" ") + QString::fromUtf8(report::PROFIT_UNIT);
    // The total leaves out break-even trades, so they are added to get the decided ones: 12 wins,
    // 8 losses and 5 BE with a total of 20 read as "25 decided trades". Ambiguous trades stay
    // outside this number and are named in brackets only if there are some.
    QString out = QStringLiteral("%1 decided trades: %2 W &middot; %3 L &middot; %4 BE")
                      .arg(s.total + s.breakevens)
                      .arg(s.wins)
                      .arg(s.losses)
                      .arg(s.breakevens);
    if (s.ambiguous > 0) {
        out += QStringLiteral(" (+%1 ambiguous)").arg(s.ambiguous);
    }
    out +=
        QStringLiteral(" &middot; win rate %1 (incl. BE %2)")
            .arg(qt_text(report::percent(s.winrate)), qt_text(report::percent(s.winrate_with_be)));
    // The interval, the expectancy in R and the money line are optional figures; each is left out
    // of the text when it has no value.
    if (s.wilson) {
        out += QStringLiteral(", 95% interval %1 to %2")
                   .arg(qt_text(report::percent(s.wilson->low)),
                        qt_text(report::percent(s.wilson->high)));
    }
    out += QStringLiteral(" &middot; net ") + signed_span(s.total_pts, pts) +
           QStringLiteral(" &middot; expectancy ") +
           qt_text(report::signed_fixed(s.expectancy_pts)) + pts;
    if (s.expectancy_r) {
        out += QStringLiteral(" / ") + qt_text(report::fixed(*s.expectancy_r, 3)) +
               QStringLiteral(" R");
    }
    out += QStringLiteral(" &middot; account drawdown ") +
           qt_text(report::fixed(s.account_drawdown_pts)) + pts;
    if (s.money) {
        // Money amounts carry no unit, hence the empty string where the points above pass theirs.
        out += QStringLiteral("<br>Money (risk sizing): net ") +
               signed_span(s.money->net, QString()) + QStringLiteral(" &middot; return ") +
               qt_text(report::percent(s.money->return_on_balance)) +
               QStringLiteral(" of the balance &middot; account drawdown ") +
               qt_text(report::fixed(s.money->account_drawdown));
    }
    return out;
}

QTabWidget* inner_tabs() {
    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("result_views"));
    tabs->setDocumentMode(true);
    // The rules name the object, so that they apply to this tab widget and not to others in the
    // window. The numbers refer to the arguments by place: %4, the gold, serves both the text and
    // the underline of the selected tab.
    tabs->setStyleSheet(
        QStringLiteral("QTabWidget#result_views::pane { border: none; background: %1; }"
                       "QTabWidget#result_views QTabBar::tab { background: %2; color: %3; "
                       "padding: 3px 14px; margin-right: 1px; border: none; %5 }"
                       "QTabWidget#result_views QTabBar::tab:selected { color: %4; "
                       "border-bottom: 1px solid %4; }")
            .arg(CARD, FIELD, SECONDARY_TEXT, GOLD, font_css(8, FontStyle::Bold)));
    return tabs;
}

// Tells the user where the target lies when it could not be opened, and offers to copy the path.
// The word in what also picks the noun: "folders" gives "the folder is at", anything else "the
// file is at". ResultsView::open() must therefore pass exactly "folders" for a folder.
void default_explain(QWidget* parent, const QString& what, const QString& path) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("ORVEX"),
                    QStringLiteral("No program to open %1 is set up; the %2 is at %3.")
                        .arg(what,
                             what == QStringLiteral("folders") ? QStringLiteral("folder")
                                                               : QStringLiteral("file"),
                             path),
                    QMessageBox::Ok, parent);
    QPushButton* copy = box.addButton(QStringLiteral("Copy path"), QMessageBox::ActionRole);
    copy->setObjectName(QStringLiteral("copy_path"));
    // Blocks until the box is closed. Only the copy button touches the clipboard; OK or Escape
    // leaves it as it was.
    box.exec();
    if (box.clickedButton() == copy) {
        QGuiApplication::clipboard()->setText(path);
    }
}

} // namespace

// Builds all pages and connections once; later calls only fill and switch them. Opening a target
// and explaining a failure are held as callables, and open() uses whatever they hold at that time,
// by default the desktop's handler and the message box.
ResultsView::ResultsView(QWidget* parent)
    : QWidget(parent), open_url([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      explain_unopened(
          [this](const QString& what, const QString& path) { default_explain(this, what, path); }) {
    setObjectName(QStringLiteral("card"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#card { background: %1; }"
                                 "QSplitter::handle { background: #2a2a2a; }"
                                 "QSplitter::handle:hover { background: %2; }")
                      .arg(CARD, DIM_GOLD));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(4);
    // The views' own minimum sizes must not set the window's: the tab keeps its small one.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    auto* bar = new QHBoxLayout;
    caption = styled_label(QStringLiteral("RESULTS"), GOLD, 9, FontStyle::Bold);
    // A long file name never widens the window; the buttons keep their room beside it.
    caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(caption, 1);
    btn_back = new QPushButton(QStringLiteral("\u25c2 All channels"));
    btn_back->setToolTip(QStringLiteral("Back to the comparison of all channels."));
    btn_open_workbook = new QPushButton(QStringLiteral("OPEN WORKBOOK"));
    btn_open_folder = new QPushButton(QStringLiteral("Open folder"));
    btn_open_folder->setToolTip(QStringLiteral("Open the folder that holds the workbook."));
    for (QPushButton* button : {btn_back, btn_open_workbook, btn_open_folder}) {
        button->setCursor(Qt::PointingHandCursor);
        bar->addWidget(button, 0, Qt::AlignVCenter);
    }
    set_button_style(btn_back, ButtonStyle::Secondary, 4);
    btn_back->hide();
    // Shows the stored comparison again, which show_results() treats like a fresh one.
    connect(btn_back, &QPushButton::clicked, this, [this] { show_results(comparison_results_); });
    // Dereferencing is allowed because set_workbook() disables both open buttons whenever there is
    // no workbook.
    connect(btn_open_workbook, &QPushButton::clicked, this, [this] { open(*workbook_, false); });
    connect(btn_open_folder, &QPushButton::clicked, this,
            [this] { open(workbook_->parent_path(), true); });
    layout->addLayout(bar);
    // The summary has a line of its own and wraps, so that the buttons never cover it.
    summary = styled_label(QString(), TEXT, 8, FontStyle::Regular);
    summary->setObjectName(QStringLiteral("summary"));
    // The text holds entities and coloured spans, so the format is set rather than left to
    // detection.
    summary->setTextFormat(Qt::RichText);
    summary->setWordWrap(true);
    layout->addWidget(summary);
    claims = styled_label(QString(), TEXT, 8, FontStyle::Regular);
    claims->setObjectName(QStringLiteral("claims"));
    claims->setWordWrap(true);
    claims->hide();
    layout->addWidget(claims);
    earlier = styled_label(QString(), "#e9c46a", 8, FontStyle::Bold);
    earlier->setObjectName(QStringLiteral("earlier_results"));
    earlier->setWordWrap(true);
    earlier->hide();
    layout->addWidget(earlier);

    hint = styled_label(QString::fromUtf8(NO_RUN_HINT), HINT_TEXT, 9, FontStyle::Regular);
    hint->setAlignment(Qt::AlignCenter);

    charts = new EquityCharts;
    // With risk sizing the curve can add up the money results in place of the points.
    curve_unit = new QComboBox;
    curve_unit->setObjectName(QStringLiteral("curve_unit"));
    curve_unit->addItems({QStringLiteral("Equity in points"), QStringLiteral("Equity in money")});
    curve_unit->setToolTip(QStringLiteral("What the equity curve adds up: the trades' points, or "
                                          "their money results with risk sizing."));
    // Connected after the entries are in: the first one becoming current would otherwise draw a
    // curve with nothing to show. The order of the entries matters too, as show_curve() takes
    // index 1 for money.
    connect(curve_unit, &QComboBox::currentIndexChanged, this, [this] { show_curve(); });
    auto* chart_column = new QWidget;
    auto* chart_layout = new QVBoxLayout(chart_column);
    chart_layout->setContentsMargins(0, 0, 0, 0);
    chart_layout->setSpacing(2);
    chart_layout->addWidget(curve_unit, 0, Qt::AlignRight);
    chart_layout->addWidget(charts, 1);
    monthly = monthly_table_widget();
    overview_ = new QSplitter(Qt::Horizontal);
    overview_->setObjectName(QStringLiteral("overview"));
    overview_->setChildrenCollapsible(false);
    overview_->setHandleWidth(5);
    overview_->addWidget(chart_column);
    overview_->addWidget(monthly);
    overview_->setStretchFactor(0, 1);
    overview_->setStretchFactor(1, 1);
    // Once the user has placed the divider, it stays where it was put.
    connect(overview_, &QSplitter::splitterMoved, this, [this] { overview_moved_ = true; });
    trades = new TradesPage;
    tp_levels = tp_levels_widget();
    hours = new HoursPage;
    messages = new MessagesPage;
    views = inner_tabs();
    // The tabs must be added in the order of the View enum, since show_run() uses its values as
    // tab indexes to hide and show them.
    views->addTab(overview_, QStringLiteral("Overview"));
    views->addTab(trades, QStringLiteral("Trades"));
    views->addTab(tp_levels, QStringLiteral("TP levels"));
    // The doubled ampersand shows as a single one; alone it would mark a keyboard shortcut.
    views->addTab(hours, QStringLiteral("Hours && weekdays"));
    views->addTab(messages, QStringLiteral("Messages"));
    comparison = new ComparisonView;
    connect(comparison, &ComparisonView::channel_chosen, this, &ResultsView::show_channel);

    pages = new QStackedWidget;
    // The first page added becomes the current one, so the view starts with the hint.
    pages->addWidget(hint);
    pages->addWidget(views);
    pages->addWidget(comparison);
    layout->addWidget(pages, 1);

    // Needs the buttons made above. It gives them their styles, tooltips and disabled state before
    // the first run.
    set_workbook(std::nullopt);
}

// Both sizes are fixed, whatever the pages contain, so filling a table or a chart never changes
// what the view asks for.
QSize ResultsView::sizeHint() const { return {320, 160}; }

QSize ResultsView::minimumSizeHint() const { return {320, 90}; }

// Entry point for a finished run. A result without channels is shown as a single run, otherwise
// the channels are compared. The warning about earlier results and the back button belong to the
// previous display and are hidden first.
void ResultsView::show_results(const run::RunResults& results) {
    earlier->hide();
    btn_back->hide();
    // Has to come before show_run(), which reads workbook_ for the caption's tooltip.
    set_workbook(results.workbook);
    const QString file = results.workbook ? qt_text(results.workbook->filename().string())
                                          : QStringLiteral("workbook not saved");
    if (results.channels.empty()) {
        show_run(results, QStringLiteral("RESULTS  \u00b7  ") + file);
        return;
    }
    // Kept for show_channel() and the back button. On the way back, results is this very object,
    // and the assignment leaves it unchanged.
    comparison_results_ = results;
    // Claims belong to a single run or channel, so those of the last one shown must not stay above
    // the comparison.
    claims->hide();
    caption->setText(QStringLiteral("COMPARISON  \u00b7  ") + file);
    summary->setText(QStringLiteral("%1 channels, ranked by expectancy per decided trade "
                                    "&middot; click a channel for its own results")
                         .arg(results.channels.size()));
    comparison->show_channels(results.channels);
    pages->setCurrentWidget(comparison);
}

// Shows one channel of the stored comparison in the tabs of a run. The index is a position in
// comparison_results_.channels, and at() throws if it is out of range.
void ResultsView::show_channel(int index) {
    const report::ChannelFigures& c =
        comparison_results_.channels.at(static_cast<std::size_t>(index));
    // Fields not set here stay empty, among them the messages and the TP sweep, and that is what
    // makes show_run() hide those two tabs.
    run::RunResults channel;
    channel.results = c.results;
    // A channel without statistics gets default ones in their place.
    channel.stats = c.stats.value_or(engine::Stats{});
    channel.claims = c.claims;
    channel.group_name = c.channel;
    channel.tp_target = comparison_results_.tp_target;
    show_run(channel, QStringLiteral("CHANNEL  \u00b7  ") + qt_text(c.channel));
    // The workbook stays the comparison's; the channel's own is named beside it.
    btn_back->show();
    // This must follow show_run(), which has just set the tooltip to the comparison's workbook. A
    // channel without a workbook of its own keeps that one.
    if (c.workbook) {
        caption->setToolTip(qt_text(c.workbook->string()));
    }
}

// Fills everything that belongs to one run, for single runs and channels alike. Tabs, messages and
// claims are set first, then a run without decided trades ends at the hint page. The views come to
// the front as the last step, once they are filled.
void ResultsView::show_run(const run::RunResults& results, const QString& title) {
    caption->setText(title);
    caption->setToolTip(workbook_ ? qt_text(workbook_->string()) : QString());
    // A comparison's channel has no verdicts or TP levels of its own to list.
    views->setTabVisible(MESSAGES, results.channels.empty() && !results.messages.empty());
    views->setTabVisible(TP_LEVELS, !results.tp_sweep.empty());
    messages->set_messages(results.messages);
    // Empty if there is nothing to say about claims, in which case the line is hidden and takes no
    // room.
    const auto claimed = run::lines::claims(results.claims);
    claims->setText(claimed ? QString::fromStdString(claimed->text).trimmed() : QString());
    claims->setVisible(claimed.has_value());
    const std::vector<report::EquityRow> rows = report::equity_rows(results.results);
    // Returning here leaves the curve, the tables and shown_ as the previous run filled them; they
    // are out of sight behind the hint.
    if (rows.empty()) {
        summary->clear();
        hint->setText(QString::fromUtf8(NO_TRADES_HINT));
        pages->setCurrentWidget(hint);
        return;
    }
    summary->setText(summary_text(results.stats));
    shown_ = results.results;
    shown_name_ = qt_text(results.group_name);
    // Risk sizing shows the money curve first: the account as the trader would see it.
    const bool sized = results.stats.money.has_value();
    curve_unit->setVisible(sized);
    {
        // Keeps the change of entry from calling show_curve(), which is called once below. That
        // call is needed in any case, because no signal comes when the index stays the same.
        const QSignalBlocker quiet(curve_unit);
        curve_unit->setCurrentIndex(sized ? 1 : 0);
    }
    show_curve();
    fill_monthly(monthly, report::monthly_table(results.results));
    fill_tp_levels(tp_levels, results.tp_sweep, results.tp_target);
    hours->fill(results.stats);
    // A new run gets a fresh fit, even if the user moved the divider for the last one. The fit
    // relies on the column widths that fill_monthly() has just set.
    overview_moved_ = false;
    fit_overview();
    trades->set_trades(results.results, results.candles);
    pages->setCurrentWidget(views);
}

// Draws the trades kept in shown_ in the chosen unit. Both show_run() and a change of the selector
// end up here, so shown_ and shown_name_ have to be set before.
void ResultsView::show_curve() {
    charts->show_curves(
        {equity_curve(shown_, shown_name_, QColor(GOLD),
                      curve_unit->currentIndex() == 1 ? CurveUnit::Money : CurveUnit::Points)});
}

void ResultsView::fit_overview() {
    // Leaves the divider alone once the user has moved it, and does nothing before the first fill,
    // when the table has no rows to measure.
    if (overview_moved_ || monthly->rowCount() == 0) {
        return;
    }
    // The table gets the width that shows all its columns, as far as the charts keep 40 %.
    const int total = std::max(overview_->width(), 640);
    // At a width of 1200 the table may take 720: one that needs 856 gets 720 and the charts 480.
    // At 2000 it gets its full 856. Below 640 the sizes add up to more than there is, and the
    // splitter scales them down in proportion.
    const int table = std::min(full_width(monthly), total * 60 / 100);
    overview_->setSizes({total - table, table});
}

void ResultsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Fits again at each new size until the user places the divider.
    fit_overview();
}

// Marks the figures on display as older than the last run, which brought no new ones. The reason
// completes the sentence, so it has to be a verb phrase such as "was cancelled". show_results()
// takes the mark away again.
void ResultsView::mark_earlier(const QString& why) const {
    // The hint page shows no figures that could be mistaken for those of the last run.
    if (pages->currentWidget() == hint) {
        return;
    }
    earlier->setText(
        QStringLiteral("These are the results of an earlier run: the last run %1.").arg(why));
    earlier->show();
}

// Changes the workbook and the state of its buttons together, so that an enabled button means
// there is a path to open. An empty value stands for a run whose workbook was not saved.
void ResultsView::set_workbook(std::optional<std::filesystem::path> workbook) {
    workbook_ = std::move(workbook);
    const bool saved = workbook_.has_value();
    btn_open_workbook->setEnabled(saved);
    btn_open_folder->setEnabled(saved);
    set_button_style(btn_open_workbook, ButtonStyle::Gold, 5);
    set_button_style(btn_open_folder, ButtonStyle::Secondary, 5);
    btn_open_workbook->setToolTip(saved ? QStringLiteral("Open ") + qt_text(workbook_->string())
                                        : QStringLiteral("No workbook was saved."));
}

void ResultsView::open(const std::filesystem::path& target, bool folder) const {
    const QString path = QString::fromStdString(target.string());
    // A false result means that nothing could be started for the target, and the user is then told
    // the path instead.
    if (!open_url(QUrl::fromLocalFile(path))) {
        explain_unopened(folder ? QStringLiteral("folders") : QStringLiteral("workbooks"), path);
    }
}

} // namespace orvex::app
