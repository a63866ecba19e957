#pragma once

#include "run/run_report.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

class QAreaSeries;
class QChartView;
class QLabel;
class QLineSeries;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QUrl;

namespace orvex::app {

// The results tab: the last finished run's equity curve and drawdown, its monthly table, and
// the buttons that open the saved workbook and its folder. Before the first run it shows a
// hint. GUI thread only.
class ResultsView : public QWidget {
    Q_OBJECT
public:
    explicit ResultsView(QWidget* parent = nullptr);

    // Shows a finished run's results in place of what was there.
    void show_results(const run::RunResults& results);

    // Small, so that the tab leaves the window at the natural size of the settings tabs; the
    // charts take the room the window has.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Opens a file address with the desktop's default program; replaceable in tests.
    std::function<bool(const QUrl&)> open_url;

    QLabel* caption = nullptr;
    QLabel* summary = nullptr;
    QLabel* claims = nullptr; // what the claims in replies come to; hidden without any
    QPushButton* btn_open_workbook = nullptr;
    QPushButton* btn_open_folder = nullptr;
    QStackedWidget* pages = nullptr; // the hint, or the charts and the table
    QLabel* hint = nullptr;
    QChartView* equity_chart = nullptr;
    QChartView* drawdown_chart = nullptr;
    QLineSeries* equity_series = nullptr;
    QLineSeries* drawdown_series = nullptr; // the upper edge of drawdown_area
    QAreaSeries* drawdown_area = nullptr;
    QTableWidget* monthly = nullptr;

private:
    void set_workbook(std::optional<std::filesystem::path> workbook);
    void open(const std::filesystem::path& target);

    std::optional<std::filesystem::path> workbook_;
};

} // namespace orvex::app
