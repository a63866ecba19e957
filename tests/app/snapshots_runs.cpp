/*
 * Takes the pictures that need finished runs or the look of a job in progress. save_run_views
 * connects the window to the real services with the demo folder's prices, runs export files
 * through run_exports and steps through the result views, each shown before it is saved.
 * save_job_states starts nothing and sets the button, the progress line and the marks by hand.
 * Both work on a window lent by the caller, so changed sizes, fields and choices are mostly put
 * back before the next picture.
 */
#include "app/chart_parts.h"
#include "app/comparison_view.h"
#include "app/equity_charts.h"
#include "app/figure_tables.h"
#include "app/message_list.h"
#include "app/results_view.h"
#include "app/run_bridge.h"
#include "app/snapshots.h"
#include "app/trade_list.h"
#include "app/window_test_support.h"
#include "pricedata/price_state.h"
#include "run/chat_export_run.h"
#include "run/module_services.h"

#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>

namespace orvex::app::snapshots {

namespace {

namespace fs = std::filesystem;
using testing::field;
using testing::find;

const fs::path DEMO = fs::path(ORVEX_EXAMPLES_DIR) / "demo";

// Starts a run as the user would and returns when it is over, so the caller can take pictures at
// once. The dates are cleared because the window is shared: save_popups leaves 2024-03-07 in the
// From field, which would otherwise limit the run.
void run_exports(OrvexApp& window, const QStringList& files) {
    testing::choose_exports(window, files);
    field(window, "date_from")->clear();
    field(window, "date_to")->clear();
    window._start();
    testing::wait_for_idle(window);
    settle();
}

QString demo_file(const char* name) { return QString::fromStdString((DEMO / name).string()); }

// Points at the equity curve's point k, as the pointer would.
void hover_point(EquityCharts* charts, int k) {
    // The point passes through three coordinate systems: from the series' values to a position in
    // the chart, from there to the scene, and then to the view's pixels, which hover_at takes. k
    // must be a valid index of the first equity series.
    QChart* chart = charts->equity_view->chart();
    const QPointF at =
        chart->mapToPosition(charts->equity_series[0]->at(k), charts->equity_series[0]);
    charts->equity_view->hover_at(charts->equity_view->mapFromScene(chart->mapToScene(at)));
}

// The box that a workbook without a program to open it shows, grabbed from a timer.
bool save_unopened_box(ResultsView& view, const fs::path& out) {
    bool ok = false;
    // Reports that no program could open the workbook, which leads the click below to the box.
    view.open_url = [](const QUrl&) { return false; };
    // Started before the click, since the box keeps the click from returning until it is accepted.
    // ok begins as false, so a box that never appears counts as a failure.
    QTimer::singleShot(100, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ok = save(box, out / "open_fallback.png");
            box->accept();
        }
    });
    view.btn_open_workbook->click();
    return ok;
}

} // namespace

bool save_run_views(OrvexApp& window, const fs::path& out) {
    // The runs read their messages from export files, so the client behind this hub gets only
    // placeholder values.
    run::SessionHub hub(run::memory_client_factory("unused", {}));
    pricedata::PriceState prices;
    install_run_handlers(window, hub, [&prices](const settings::RunSettings&) {
        return std::make_unique<run::ModuleServices>(run::fixed_prices(DEMO), prices);
    });
    run_exports(window, {demo_file("result.json")});
    ResultsView& view = *find<ResultsView>(window);
    bool ok = save(&window, out / "results_demo.png");
    hover_point(view.charts, 40);
    ok &= save(&window, out / "results_hover.png");

    view.views->setCurrentWidget(view.trades);
    view.trades->select_trade(5);
    ok &= save(&window, out / "results_trades.png");
    view.views->setCurrentWidget(view.messages);
    // The filter is set first, so that the row is chosen from the list it leaves. It goes back to
    // its first entry after the picture, so that later runs show their messages unfiltered.
    view.messages->filter->setCurrentIndex(3);
    view.messages->table->selectRow(2);
    ok &= save(&window, out / "results_messages.png");
    view.messages->filter->setCurrentIndex(0);
    view.views->setCurrentWidget(view.tp_levels);
    ok &= save(&window, out / "results_tp_levels.png");
    view.views->setCurrentWidget(view.hours);
    ok &= save(&window, out / "results_hours.png");
    view.views->setCurrentIndex(0);
    // Kept because the window is resized twice below, to 1600 x 900 and to its smallest size, and
    // has to return to this one each time.
    const QSize natural = window.size();
    window.resize(1600, 900);
    ok &= save(&window, out / "results_wide.png");
    window.resize(natural);

    // Break-even after TP1 and risk sizing: BE trades, money figures and the money curve.
    auto* be_after = find<QComboBox>(window, "be_after");
    be_after->setCurrentIndex(1);
    field(window, "risk_pct")->setText(QStringLiteral("1"));
    field(window, "balance")->setText(QStringLiteral("10000"));
    run_exports(window, {demo_file("result.json")});
    ok &= save(&window, out / "results_money.png");
    view.views->setCurrentWidget(view.trades);
    ok &= save(&window, out / "results_money_trades.png");
    view.views->setCurrentIndex(0);
    // These options would carry over into the next run, so they are taken back before the two
    // channels are compared.
    be_after->setCurrentIndex(0);
    field(window, "risk_pct")->clear();
    field(window, "balance")->clear();

    run_exports(window, {demo_file("result.json"), demo_file("bullion_desk.json")});
    ok &= save(&window, out / "results_compare.png");
    // Sent directly in place of a click in the comparison; it brings up the results of a single
    // channel, which btn_back leaves again further down.
    emit view.comparison->channel_chosen(1);
    window.mark_results_earlier(QStringLiteral("was stopped"));
    ok &= save(&window, out / "results_channel_earlier.png");
    ok &= save_unopened_box(view, out);
    view.btn_back->click();
    window.resize(window.minimumSizeHint());
    ok &= save(&window, out / "main_small.png");
    window.resize(natural);
    // The handlers hold the hub and the prices, which end here.
    window.set_handlers(nullptr, nullptr);
    return ok;
}

bool save_job_states(OrvexApp& window, const fs::path& out) {
    auto* notebook = find<QTabWidget>(window, "notebook");
    window.clear_log();
    notebook->setCurrentIndex(1);
    // Only the look of a running job: no run stands behind the button, so it has to be set back to
    // Start by hand after the picture.
    window.set_run_button(RunWindow::RunButton::Stop);
    window._log("\nConnecting to Telegram \u2026", "header");
    window.show_progress({run::Stage::Connection,
                          0,
                          0,
                          {"No connection to Telegram: check the network. Still trying \u2026 0:45",
                           run::Tag::Warn}});
    bool ok = save(&window, out / "main_offline_locked.png");
    window.set_run_button(RunWindow::RunButton::Start);
    window.stop_progress();

    // The date has the right form, but February 2024 ends on the 29th. Setting the text alone
    // marks nothing, so mark_fields is called with the field's name, and with an empty list to
    // take the mark away.
    field(window, "date_to")->setText(QStringLiteral("2024-02-30"));
    window.mark_fields({"date_to"});
    ok &= save(&window, out / "main_refused.png");
    window.mark_fields({});
    field(window, "date_to")->clear();

    QMenu* menu = testing::terminal_of(window).make_log_menu(&window);
    // popup() returns while the menu is open, unlike exec(), so the picture can be taken.
    menu->popup(window.mapToGlobal(QPoint(300, 700)));
    ok &= save(menu, out / "log_menu.png");
    menu->close();
    // The menu was made for this one picture. It is deleted here, as it would otherwise stay with
    // the window that it was made for.
    delete menu;

    QMessageBox box(QMessageBox::Question, QStringLiteral("ORVEX"),
                    QStringLiteral("A backtest is running. Stop it and close ORVEX?"),
                    QMessageBox::Yes | QMessageBox::No, &window);
    box.show();
    ok &= save(&box, out / "close_confirm.png");
    return ok;
}

} // namespace orvex::app::snapshots
