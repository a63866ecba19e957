#pragma once

#include "run/run_report.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableWidget;
class QTabWidget;
class QUrl;

namespace orvex::app {

class ComparisonView;
class EquityCharts;
class HoursPage;
class MessagesPage;
class TradesPage;

// The results tab. After a run: its figures as the workbook defines them (BE trades decided, the
// account drawdown, money with risk sizing), its equity curve and drawdown over the close times
// (in points, or in money with risk sizing) beside its monthly table, its trades (each with its
// message and a candle chart), every TP level side by side, the hours and weekdays and the
// verdict on every message. After a comparison: the ranking and the channels' curves, and a
// channel's own results one click away. The buttons open the saved workbook and its folder. Before
// the first run it shows a hint. GUI thread only.
class ResultsView : public QWidget {
    Q_OBJECT
public:
    explicit ResultsView(QWidget* parent = nullptr);

    // Shows a finished run's (or comparison's) results in place of what was there.
    void show_results(const run::RunResults& results);
    // Says above the results that they are an earlier run's, since the last run gave none.
    void mark_earlier(const QString& why) const;

    // Small, so that the tab leaves the window at the natural size of the settings tabs; the
    // charts take the room the window has.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Opens a file address with the desktop's default program; replaceable in tests.
    std::function<bool(const QUrl&)> open_url;
    // Shows that a file could not be opened and offers to copy its path; replaceable in tests.
    std::function<void(const QString& what, const QString& path)> explain_unopened;

    QLabel* caption = nullptr;
    QLabel* summary = nullptr;
    QLabel* claims = nullptr;        // what the claims in replies come to; hidden without any
    QLabel* earlier = nullptr;       // the note on results of an earlier run
    QPushButton* btn_back = nullptr; // from a channel's results to the comparison
    QPushButton* btn_open_workbook = nullptr;
    QPushButton* btn_open_folder = nullptr;
    QStackedWidget* pages = nullptr; // the hint, a run's views, or the comparison
    QLabel* hint = nullptr;
    QTabWidget* views = nullptr;     // Overview, Trades, TP levels, Hours & weekdays, Messages
    QComboBox* curve_unit = nullptr; // points or money, shown with risk sizing
    EquityCharts* charts = nullptr;
    QTableWidget* monthly = nullptr;
    TradesPage* trades = nullptr;
    QTableWidget* tp_levels = nullptr;
    HoursPage* hours = nullptr;
    MessagesPage* messages = nullptr;
    ComparisonView* comparison = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit_overview();
    void show_run(const run::RunResults& results, const QString& title);
    void show_channel(int index);
    void show_curve();
    void set_workbook(std::optional<std::filesystem::path> workbook);
    void open(const std::filesystem::path& target, bool folder) const;

    std::optional<std::filesystem::path> workbook_;
    run::RunResults comparison_results_;
    // The trades whose curve the overview shows, and their channel's name.
    std::vector<engine::TradeResult> shown_;
    QString shown_name_;
    QSplitter* overview_ = nullptr;
    bool overview_moved_ = false;
};

} // namespace orvex::app
