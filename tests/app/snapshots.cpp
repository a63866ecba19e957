// Renders the windows offscreen into PNG files, so that their look can be inspected:
//   app_snapshots [output folder]   (default: ./snapshots)
#include "app/snapshots.h"

#include "app/date_entry.h"
#include "app/disclaimer_dialog.h"
#include "app/export_chat_dialog.h"
#include "app/main_window.h"
#include "app/results_view.h"
#include "app/style.h"
#include "app/window_test_support.h"
#include "engine/compute_stats.h"
#include "engine/record_builders.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace orvex::app;
using orvex::app::testing::field;
using orvex::app::testing::find;
using orvex::app::testing::message_source;
using orvex::app::testing::price_source;
using orvex::app::testing::terminal_of;

using orvex::app::snapshots::save;
using orvex::app::snapshots::settle;

// Half a year of trades with a month left out, so that the monthly table shows a gap.
orvex::run::RunResults demo_results() {
    using namespace std::chrono;
    using orvex::engine::Outcome;
    orvex::run::RunResults out;
    // A fixed start value makes the trades the same on every call, so two sets of pictures differ
    // only where the window's look differs.
    unsigned seed = 7;
    // Unsigned arithmetic wraps by definition, so the overflow is part of the generator. The shift
    // and the mask leave a value from 0 to 32767. From seed 7 the first call gives 19564, so the
    // first roll is 64 and the first trade is a loss.
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16 & 0x7fff; };
    for (int i = 0; i < 60; ++i) {
        // Ten trades fall into each month: i = 0 to 9 is January, 50 to 59 is June. Leaving out
        // March (20 to 29) gives 50 trades.
        const month m{static_cast<unsigned>(1 + i / 10)};
        if (m == March) {
            continue;
        }
        const unsigned roll = next() % 100;
        // Of the hundred possible rolls 0 to 7 are ambiguous, 8 to 57 win and 58 to 99 lose, so
        // about half of the trades win.
        const Outcome result = roll < 8    ? Outcome::Ambiguous
                               : roll < 58 ? Outcome::Win
                                           : Outcome::Loss;
        // A win lies between 4.00 and 15.99 points, a loss between -3.00 and -9.99, and an
        // ambiguous trade counts 0. Only the chosen branch draws a number, so an ambiguous trade
        // uses up one draw and the others two.
        const double pnl = result == Outcome::Win    ? 4.0 + next() % 1200 / 100.0
                           : result == Outcome::Loss ? -(3.0 + next() % 700 / 100.0)
                                                     : 0.0;
        // The days are 1, 4, 7 and so on up to 28, which exist in every month, February included.
        // They also rise with i, so the trades are in order of time.
        const auto sent = sys_days(2024y / m / (1 + i % 10 * 3)) + hours(9);
        out.results.push_back(
            orvex::engine::test::TradeBuilder(result, pnl)
                .side(i % 3 == 0 ? orvex::signal::Direction::Sell : orvex::signal::Direction::Buy)
                .message_at(sent)
                .closed_at(sent + hours(3)));
    }
    // Computed from the trades above, so that the figures on the overview agree with the trade
    // list. The claims below are set by hand.
    out.stats = orvex::engine::compute_stats(out.results);
    out.claims = {12, 9, 6, 2, 3, 1};
    out.workbook =
        "/home/trader/ORVEX/orvex_backtests/orvex_Gold Room_TP2_2024-01-01_2024-06-30.xlsx";
    return out;
}

// The notices before and after both statements are ticked.
bool save_notices(const fs::path& out) {
    DisclaimerDialog dialog;
    // Results are joined with &= and not with &&, here and in the functions below: a picture that
    // fails is remembered, but the following ones are still taken.
    bool ok = save(&dialog, out / "disclaimer.png");
    dialog.statement_1->setChecked(true);
    dialog.statement_2->setChecked(true);
    ok &= save(&dialog, out / "disclaimer_ticked.png");
    return ok;
}

// The chat choice of a whole-account export, a left channel without messages among its chats.
bool save_export_chat(const fs::path& out) {
    // The third chat has an empty name, so the picture also shows how the dialog lists a chat that
    // has none.
    const std::vector<orvex::run::ExportChat> chats{
        {"Gold Room", "private_channel", 1987654321, 4812, false},
        {"Desk Chat", "private_supergroup", 1777000222, 356, false},
        {"", "saved_messages", 5550009, 12, false},
        {"Old Signals", "public_channel", 1333000444, 0, true}};
    ExportChatDialog dialog(chats, QString());
    return save(&dialog, out / "export_chat.png");
}

// The four settings tabs, then the Group and Data tabs with the other sources chosen.
bool save_settings_tabs(OrvexApp& window, const fs::path& out) {
    auto* notebook = find<QTabWidget>(window, "notebook");
    const char* tabs[] = {"main_api.png", "main_group.png", "main_data.png", "main_strategy.png"};
    // The ID and the hash are made up; they only fill the fields for the picture.
    field(window, "api_id")->setText(QStringLiteral("1234567"));
    field(window, "api_hash")->setText(QStringLiteral("0123456789abcdef"));
    bool ok = true;
    for (int i = 0; i < 4; ++i) {
        notebook->setCurrentIndex(i);
        ok &= save(&window, out / tabs[i]);
    }

    orvex::app::testing::choose_exports(
        window, {QStringLiteral("/home/trader/exports/Gold Room/result.json"),
                 QStringLiteral("/home/trader/exports/signals_desk.jsonl")});
    message_source(window).chat->setText(QStringLiteral("Gold Room"));
    message_source(window).zone->setText(QStringLiteral("Europe/Berlin"));
    notebook->setCurrentIndex(1);
    settle();
    ok &= save(&window, out / "main_group_export.png");
    price_source(window).choice->setCurrentIndex(1);
    price_source(window).path->setText(QStringLiteral("/home/trader/broker_m1"));
    field(window, "price_tz_offset")->setText(QStringLiteral("+2"));
    notebook->setCurrentIndex(2);
    settle();
    ok &= save(&window, out / "main_data_folder.png");
    // The same window goes on to all later pictures, so the sources return to the first choice
    // here, and recognition and pip size are reset further down.
    message_source(window).choice->setCurrentIndex(0);
    price_source(window).choice->setCurrentIndex(0);

    // The Strategy tab scrolled down to signal recognition, extended with gold's usual pip.
    find<QComboBox>(window, "recognition")->setCurrentIndex(1);
    field(window, "pip_size")->setText(QStringLiteral("0.1"));
    notebook->setCurrentIndex(3);
    // The scroll bar's maximum depends on the laid-out tab, so the events are processed before it
    // is read. The second settle lets the scrolled view paint.
    settle();
    auto* strategy = find<QScrollArea>(window, "strategy_canvas");
    strategy->verticalScrollBar()->setValue(strategy->verticalScrollBar()->maximum());
    settle();
    ok &= save(&window, out / "main_strategy_recognition.png");
    strategy->verticalScrollBar()->setValue(0);
    find<QComboBox>(window, "recognition")->setCurrentIndex(0);
    field(window, "pip_size")->clear();
    return ok;
}

// The results tab before and after a run, at the natural size and larger.
bool save_results(OrvexApp& window, const fs::path& out) {
    find<QTabWidget>(window, "notebook")->setCurrentWidget(find<ResultsView>(window));
    // Has to come before show_results, while the window has no results yet.
    bool ok = save(&window, out / "results_empty.png");
    window.show_results(demo_results());
    ok &= save(&window, out / "results.png");
    window.resize(1200, 1000);
    ok &= save(&window, out / "results_large.png");
    // Back to the natural size, which the pictures taken after this function rely on.
    window.resize(window.sizeHint());
    return ok;
}

// The TP list open with the item under the pointer highlighted, the Start checks' box, and the
// calendar on the field's month with the neighbouring months' days dimmed.
bool save_popups(OrvexApp& window, const fs::path& out) {
    auto* notebook = find<QTabWidget>(window, "notebook");
    auto* tp_target = find<QComboBox>(window, "tp_target");
    bool ok = true;
    notebook->setCurrentIndex(3);
    settle();
    // Opens the list without waiting for a choice, so the code can go on, move the pointer and
    // take the picture.
    tp_target->showPopup();
    settle();
    if (QAbstractItemView* list = tp_target->view()) {
        // The fourth entry; the pointer goes to its middle so that the highlight falls on this row
        // alone.
        const QRect item = list->visualRect(list->model()->index(3, 0));
        QTest::mouseMove(list->viewport(), item.center());
        // The open list lives in a window of its own, so a picture of the main window would not
        // contain it.
        ok &= save(list->window(), out / "tp_list.png");
    }
    tp_target->hidePopup();

    {
        // The block ends the box before the calendar is opened. It matters because the calendar is
        // looked up below as the active modal widget, and a box still open could be found in its
        // place.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("ORVEX"),
                        QStringLiteral("  - No Group ID entered.\n"
                                       "  - From date must be a date in the form YYYY-MM-DD.\n"
                                       "  - From date must not be after the To date."),
                        QMessageBox::Ok, &window);
        // show() returns at once, whereas exec() would wait for a click that never comes.
        box.show();
        ok &= save(&box, out / "start_checks.png");
    }

    notebook->setCurrentIndex(2);
    QLineEdit* date_from = field(window, "date_from");
    date_from->setText(QStringLiteral("2024-03-07"));
    settle();
    // The calendar's button has no name to look up here, so it is found as a push button beside
    // the field, under the same parent widget.
    QTest::mouseClick(date_from->parentWidget()->findChild<QPushButton*>(), Qt::LeftButton);
    settle();
    if (auto* popup = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ok &= save(popup, out / "calendar.png");
        popup->close();
    } else {
        // Reported and counted as a failure, since otherwise the program would end with 0 although
        // calendar.png was never written.
        std::printf("FAILED no calendar pop-up\n");
        ok = false;
    }
    return ok;
}

// The terminal's tags and search; then a listing that can be cancelled, a download's progress
// line and bar, and the longest lines at the window's opening width.
bool save_terminal(OrvexApp& window, const fs::path& out) {
    auto* notebook = find<QTabWidget>(window, "notebook");
    notebook->setCurrentIndex(0);
    // One line for each tag the terminal colours, among them a win, a loss and an ambiguous trade,
    // so that a single picture shows them side by side.
    window._log("\n━━━ STAGE 1: PRICE DATA ━━━", "header");
    window._log("  Rows: 12,345  |  Range: 2024-03-01 → 2024-03-31", "info");
    window._log("  [WIN ]  2024-03-05 08:14 UTC  BUY  E=2105.50  SL=2100.00  RR=1.82  "
                "PnL=+10.00pts  |  → TP2 @ 2115.50",
                "win");
    window._log("  [LOSS]  2024-03-06 10:02 UTC  SELL E=2120.00  SL=2125.00  PnL=-5.00pts", "loss");
    window._log("  [AMBI]  2024-03-07 12:40 UTC  BUY  E=2130.00  SL=2125.00", "ambi");
    window._log("  ⚠ Coarse candles: same-candle touches are ambiguous.", "warn");
    window._log("  Win Rate: 50.0%", "info");
    window._log("  secondary detail", "dim");
    settle();
    TerminalPanel& terminal = terminal_of(window);
    terminal._open_log_search();
    // Typed key by key, as a user would, so the search reacts to the typing itself.
    QTest::keyClicks(terminal._search_entry, QStringLiteral("win"));
    bool ok = save(&window, out / "terminal_search.png");
    terminal.close_search();

    window.clear_log();
    notebook->setCurrentIndex(1);
    // Sets only the button's look; no listing is started. It is put back to Show after the
    // picture, as is the progress display.
    window.set_groups_button(OrvexApp::GroupsButton::Cancel);
    window._log("  [AMBI]  2024-03-07 12:40 UTC  SELL  E=2130.00  SL=2135.00  RR=2.00  "
                "Win:+10.00 / Loss:-5.00pts  |  → [FALLBACK TP10] @ 2120.00",
                "ambi");
    window._log("  Saved: /home/trader/ORVEX/orvex_backtests/"
                "orvex_Gold Signals VIP_TP10_2024-01-01_2024-12-31.xlsx",
                "win");
    // The counts 5 and 12 are the same as in the text, so the bar and the line tell the same
    // progress.
    window.show_progress(
        {orvex::run::Stage::Download,
         5,
         12,
         {"  Downloading candles: 5 of 12 chunks, 151200 candles received", orvex::run::Tag::Dim}});
    ok &= save(&window, out / "main_running.png");
    window.set_groups_button(OrvexApp::GroupsButton::Show);
    window.stop_progress();
    return ok;
}

// The login prompt, answered from a timer since it runs its own event loop.
bool save_prompt(OrvexApp& window, const fs::path& out) {
    bool ok = true;
    // Set up before ask_text, because that call returns only when the prompt is closed. The lambda
    // writes to ok by reference, and ok is read only after that.
    QTimer::singleShot(100, [&] {
        if (auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            prompt->setTextValue(QStringLiteral("secret"));
            ok &= save(prompt, out / "prompt.png");
            // Ends the prompt's event loop. Without it ask_text would not return and the program
            // would stand still here.
            prompt->reject();
        }
    });
    window.ask_text("ORVEX 2FA", "Cloud password:", true);
    return ok;
}

} // namespace

namespace orvex::app::snapshots {

// Handling events can post new ones, such as a layout that asks for a repaint, so one pass is not
// enough. Five passes with waits of 20 ms take at least 100 ms, which also gives short timers time
// to fire.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
}

// The picture format follows from the file's ending. Each file gets a line on standard output, so
// a failed one can be told from the others although the program only returns one exit code.
bool save(QWidget* w, const fs::path& file) {
    settle();
    const bool ok = w->grab().save(QString::fromStdString(file.string()));
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.string().c_str());
    return ok;
}

} // namespace orvex::app::snapshots

int main(int argc, char** argv) {
    // Must be set before the QApplication is made, since its constructor chooses the platform
    // plugin. It lets the program run on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    apply_app_style(app);

    const fs::path out = argc > 1 ? argv[1] : "snapshots";
    fs::create_directories(out);
    // The window's settings go into a fresh temporary folder, so the user's own settings are
    // neither shown nor changed. The folder is removed with this object, which outlives the window
    // made in the try block.
    QTemporaryDir base;
    const auto paths = orvex::settings::Paths::in(base.path().toStdString());
    try {
        bool ok = save_notices(out);
        ok &= save_export_chat(out);
        OrvexApp window(paths);
        // The offscreen screen is small; the window is shown at its natural size as on a desktop.
        window.show();
        window.resize(window.sizeHint());
        ok &= save_settings_tabs(window, out);
        // The order of the calls matters, as they share one window: the empty results tab can be
        // taken only before any results are shown, and save_run_views comes last because it
        // replaces the demo results with those of real runs.
        ok &= save_results(window, out);
        ok &= save_popups(window, out);
        ok &= save_terminal(window, out);
        ok &= save_prompt(window, out);
        ok &= orvex::app::snapshots::save_job_states(window, out);
        ok &= orvex::app::snapshots::save_run_views(window, out);
        // 0 only when every function reported success, so a script can rely on the exit code. An
        // exception ends the series at once with 1, without the remaining pictures.
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::printf("FAILED %s\n", e.what());
        return 1;
    }
}
