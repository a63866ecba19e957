/*
 * Drives a window through backtests and group listings and compares what the user would see, the
 * settings file and the journal of calls with exact expectations. The tests call the window's own
 * entry points: _start begins a run, and while a run is working the same call asks it to stop;
 * _list_groups does the same for a listing. The fixture's hangs_, authorized_ and on_fetch_ shape
 * how the services answer, so a test sets them before the call that starts the work. A run reports
 * back through the event loop, so results are read only after wait_for_idle or wait_until.
 */
#include "feed/fake_chart_service.h"

#include "app/equity_charts.h"
#include "app/message_list.h"
#include "app/results_view.h"
#include "app/run_bridge.h"
#include "app/trade_list.h"
#include "app/window_run_fixture.h"
#include "app/window_test_support.h"
#include "pricedata/download/auto_fetch.h"
#include "pricedata/price_state.h"
#include "run/fake_services.h"
#include "run/module_services.h"
#include "run/run_fakes.h"
#include "settings/config.h"

#include <QApplication>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <set>
#include <thread>

namespace orvex::app {
namespace {

using namespace std::chrono;
using run::testing::FakeJournal;
using run::testing::FakeServices;
using run::testing::FakeTelegram;
using testing::at;
using testing::close_message_box;
using testing::field;
using testing::find;
using testing::qt_app;
using testing::terminal_of;
using testing::WindowRun;

TEST_F(WindowRun, WholeBacktestShowsResultsBlock) {
    ResultsView& view = *find<ResultsView>(*window_);
    EXPECT_EQ(view.pages->currentWidget(), view.hint);
    window_->_start();
    // Read before any event is processed, so the label has to change inside _start itself and not
    // with the run's first message.
    EXPECT_EQ(find<QPushButton>(*window_, "btn_run")->text(), "STOP BACKTEST");
    wait_for_idle();
    const std::string out = terminal();
    EXPECT_EQ(out.find("ORVEX Gold Signal Backtester ready."), std::string::npos)
        << "the terminal is cleared at the start";
    // The figures of the line belong together: entry 2105.50 to TP2 at 2115.50 is 10.00 points of
    // profit, entry to stop at 2100.00 is 5.50 points of risk, and 10.00 / 5.50 gives the RR of
    // 1.82.
    EXPECT_NE(out.find("  [WIN ]  2024-03-04 08:14 UTC  BUY  E=2105.50  SL=2100.00  RR=1.82  "
                       "PnL=+10.00pts  |  \u2192 TP2 @ 2115.50"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("BACKTEST RESULTS"), std::string::npos);
    EXPECT_NE(
        out.find(
            "  Saved: " +
            (dir_ / "orvex_backtests" / "orvex_Gold Room_TP2_2024-03-04_2024-03-05.xlsx").string()),
        std::string::npos)
        << out;
    EXPECT_TRUE(find<QPushButton>(*window_, "btn_run")->isEnabled());
    EXPECT_FALSE(window_->_is_running());

    EXPECT_EQ(find<QTabWidget>(*window_, "notebook")->currentWidget(), &view)
        << "the finished run brings its results";
    EXPECT_EQ(view.pages->currentIndex(), 1);
    EXPECT_EQ(view.charts->equity_series.at(0)->count(), 3) << "the start at 0 and two trades";
    EXPECT_EQ(view.charts->drawdown_series->count(), 3);
    EXPECT_EQ(view.trades->model->rowCount(), 2);
    EXPECT_EQ(view.messages->model->rowCount(), 2) << "the verdict on every message";
    EXPECT_NE(view.trades->candle_chart->chart()->series().size(), 0) << "the run's candles";
    EXPECT_EQ(view.monthly->rowCount(), 2) << "March 2024 and the total";
    // The whole list of opened addresses is compared, so a second opening fails the test just as a
    // wrong path does. The path is the same one that the terminal's "Saved:" line names.
    EXPECT_EQ(testing::opened_by(view, view.btn_open_workbook),
              (std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(
                  (dir_ / "orvex_backtests" / "orvex_Gold Room_TP2_2024-03-04_2024-03-05.xlsx")
                      .string()))}));
}

// Several refused fields are gathered into one box, one line each, and the lines follow the order
// of the checks: the API hash comes first although the test spoils the group first. The helper
// gives the box back as its title, a bar and its text.
TEST_F(WindowRun, FieldChecksStopTheStartWithOneMessageBox) {
    field(*window_, "group_id")->setText("");
    field(*window_, "api_hash")->setText("short");
    EXPECT_EQ(close_message_box([&] { window_->_start(); }),
              "ORVEX|  - API Hash is missing or invalid.\n  - No Group ID entered.");
    EXPECT_FALSE(window_->_is_running());
    EXPECT_EQ(find<QPushButton>(*window_, "btn_run")->text(), "START BACKTEST");
    // The file must still hold the ID it had before the click. An empty field that was saved here
    // would lose the user's last working value.
    EXPECT_EQ(settings::load_config(paths_)["group_id"], "-1001234567890") << "nothing is saved";

    field(*window_, "api_id")->setText("");
    EXPECT_EQ(close_message_box([&] { window_->_list_groups(); }),
              "ORVEX|Please enter API ID and API Hash first.");
    // Gives anything still queued the chance to reach the terminal, so that the missing line below
    // is not just a line that has yet to arrive.
    QCoreApplication::processEvents();
    EXPECT_EQ(terminal().find("Connecting to list groups"), std::string::npos);
}

TEST_F(WindowRun, BadDatesAreCheckLinesAndNothingStarts) {
    struct Case {
        const char* from;
        const char* to;
        std::string box;
    };
    // The cases separate three kinds of refusal. 04.03.2024 has the wrong form, while 2024-03-32
    // has the right form but March ends at 31; each gets its own line. 2026-02-30 is refused
    // alone, next to a good From date. In the last case both dates are real and only their order
    // is wrong, by one day.
    const Case cases[] = {
        {"04.03.2024", "2024-03-32",
         "ORVEX|  - From date must be a date in the form YYYY-MM-DD.\n"
         "  - To date 2024-03-32 is not a real date."},
        {"2024-03-06", "2026-02-30", "ORVEX|  - To date 2026-02-30 is not a real date."},
        {"2024-03-06", "2024-03-05", "ORVEX|  - From date must not be after the To date."},
    };
    for (const Case& c : cases) {
        field(*window_, "date_from")->setText(c.from);
        field(*window_, "date_to")->setText(c.to);
        EXPECT_EQ(close_message_box([&] { window_->_start(); }), c.box);
        EXPECT_FALSE(window_->_is_running());
        EXPECT_EQ(settings::load_config(paths_)["date_from"], "2024-03-04") << "nothing is saved";
    }
    // Counted once after the loop, so it covers all three refused starts.
    EXPECT_EQ(journal_->count("connect"), 0);
}

TEST_F(WindowRun, StopDuringTelegramsConnectionEndsTheRunSoon) {
    // Makes the connection attempt hang, so the run can end only because the stop request reaches
    // it there.
    hangs_ = {"connect"};
    window_->_start();
    // The stop has to fall inside the connection attempt. Without this wait it could come during
    // an earlier step and the test would prove something else, hence the ASSERT.
    ASSERT_TRUE(wait_until([&] { return journal_->count("connect") == 1; }));
    const auto stopped_at = steady_clock::now();
    window_->_start();
    wait_for_idle();
    EXPECT_LT(steady_clock::now() - stopped_at, seconds(3));
    const std::string out = terminal();
    EXPECT_NE(out.find("\n[!] Stop requested.\n"), std::string::npos) << out;
    // Checking the end of the text fixes the order as well: the connection line, the stop notice,
    // the abort line, and nothing after it.
    EXPECT_TRUE(out.ends_with("Connecting to Telegram \u2026\n\n[!] Stop requested.\n\n"
                              "[!] BACKTEST ABORTED. No results saved.\n"))
        << out;
}

// One button serves for start and cancel, and its label tells the state: "Cancel listing" while
// the listing works, "Cancelling …" and disabled until the listing has ended, then "Show all
// groups" again.
TEST_F(WindowRun, TheListingsButtonCancelsIt) {
    hangs_ = {"connect"};
    window_->_list_groups();
    EXPECT_EQ(find<QPushButton>(*window_, "btn_groups")->text(), "Cancel listing");
    ASSERT_TRUE(wait_until([&] { return journal_->count("connect") == 1; }));
    window_->_list_groups();
    EXPECT_EQ(find<QPushButton>(*window_, "btn_groups")->text(), "Cancelling \u2026");
    EXPECT_FALSE(find<QPushButton>(*window_, "btn_groups")->isEnabled());
    // The button becoming enabled again is the sign that the listing is over, so the job, the
    // label, the terminal and the journal are read only after it.
    ASSERT_TRUE(wait_until([&] { return find<QPushButton>(*window_, "btn_groups")->isEnabled(); }));
    EXPECT_FALSE(window_->listing_job().running());
    EXPECT_EQ(find<QPushButton>(*window_, "btn_groups")->text(), "Show all groups");
    const std::string out = terminal();
    EXPECT_TRUE(out.ends_with("Connecting to list groups \u2026\n  Group listing cancelled.\n"))
        << out;
    EXPECT_EQ(journal_->count("disconnect"), 1) << "the client is given back";

    // The next click lists again.
    hangs_.clear();
    // With the hang removed the same window must be able to list to the end, which shows that the
    // cancelled listing left nothing behind that blocks the next one.
    window_->_list_groups();
    ASSERT_TRUE(wait_until([&] { return terminal().find("entries found") != std::string::npos; }));
}

// The real download against a chart-data service on 127.0.0.1 that holds its answers.
TEST_F(WindowRun, StopDuringARealDownloadEndsTheRunSoon) {
    orvex::testing::FakeChartService service;
    service.set_hang(true);
    pricedata::PriceState prices;
    // Puts the real download in place of the fixture's services for this window. The outer lambda
    // refers to service and prices, which are locals of this test, so the run has to be over
    // before the test returns; wait_for_idle below sees to that.
    install_run_handlers(*window_, hub_, [&](const settings::RunSettings&) {
        return std::make_unique<run::ModuleServices>(
            [url = service.url(), cache = paths_.price_cache](auto from, auto to,
                                                              const run::FetchControl& control) {
                pricedata::DownloadOptions options;
                options.service_url = url;
                // This is the path the stop click takes into the download. Without it the download
                // would know nothing of the click and would go on waiting for the held answer.
                options.stop = control.stop;
                return pricedata::_auto_fetch_csv(from, to, cache, options);
            },
            prices);
    });
    window_->_start();
    // A request that has arrived at the service proves that the download is under way and now
    // waits for its answer; only then does the stop test the download itself.
    ASSERT_TRUE(wait_until([&] { return !service.requests().empty(); }));
    const auto stopped_at = steady_clock::now();
    window_->_start();
    wait_for_idle();
    EXPECT_LT(steady_clock::now() - stopped_at, seconds(3));
    // The complete text is compared, not just its end: the terminal was cleared at the start, and
    // a download that got no answer has written nothing before the stop notice.
    EXPECT_EQ(terminal(), "\n[!] Stop requested.\n\n[!] BACKTEST ABORTED. No results saved.\n");
    // Prices are fetched before Telegram is contacted, so a stop in the download leaves no
    // connection behind.
    EXPECT_EQ(journal_->count("connect"), 0);
}

// Each of the three values breaks a different rule: a commission below 0, shares of 50 + 40 = 90
// instead of 100, and a risk in percent with no balance to take it from. They share the box with
// the other start checks.
TEST_F(WindowRun, TradeManagementChecksJoinTheStartChecks) {
    field(*window_, "commission")->setText("-1");
    field(*window_, "partials")->setText("50,40");
    field(*window_, "risk_pct")->setText("2");
    EXPECT_EQ(close_message_box([&] { window_->_start(); }),
              "ORVEX|  - The commission must be 0 or more points.\n"
              "  - The partial-close shares must sum to 100 (they sum to 90).\n"
              "  - A risk per trade needs a starting balance.");
    EXPECT_FALSE(window_->_is_running());
    // The key must be missing altogether, since no start with a commission has succeeded in this
    // test.
    EXPECT_FALSE(settings::load_config(paths_).contains("commission")) << "nothing is saved";
}

TEST_F(WindowRun, TradeOptionsReachTheRunAndTheSettings) {
    // The blanks around the value are deliberate: they must be gone in the saved "0.2", while the
    // terminal shows the same spread as 0.20.
    field(*window_, "spread")->setText(" 0.2 ");
    find<QComboBox>(*window_, "be_after")->setCurrentText("1");
    find<QCheckBox>(*window_, "trail")->setChecked(true);
    find<QCheckBox>(*window_, "follow_ups")->setChecked(true);
    window_->_start();
    wait_for_idle();
    const std::string out = terminal();
    EXPECT_NE(
        out.find("  Strategy: Close at TP2\n  Trade management: spread 0.20 pts (bid/ask)  |  "
                 "break-even after TP1  |  trailing stop\n  Follow-ups: the instructions in "
                 "replies to the signals are followed.\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("  Break-even [BE]   : "), std::string::npos) << out;

    // Text fields and lists are saved as strings, tick boxes as booleans. The partial closes were
    // left empty and therefore leave no key in the file.
    const settings::Config saved = settings::load_config(paths_);
    EXPECT_EQ(saved["spread"], "0.2");
    EXPECT_EQ(saved["be_after"], "1");
    EXPECT_EQ(saved["trail"], true);
    EXPECT_EQ(saved["follow_ups"], true);
    EXPECT_FALSE(saved.contains("partials"));
    // A second window on the same paths has only the settings file to go by, so it shows that the
    // values are read back and not just written. The balance was never entered and must come back
    // empty.
    OrvexApp reopened(paths_);
    EXPECT_EQ(field(reopened, "spread")->text(), "0.2");
    EXPECT_EQ(find<QComboBox>(reopened, "be_after")->currentText(), "1");
    EXPECT_TRUE(find<QCheckBox>(reopened, "trail")->isChecked());
    EXPECT_TRUE(find<QCheckBox>(reopened, "follow_ups")->isChecked());
    EXPECT_TRUE(field(reopened, "balance")->text().isEmpty());
}

TEST_F(WindowRun, RecognitionReachesTheSettingsAndABadPipSizeIsAStartCheck) {
    // Zero is the edge of the rule "above 0", so it is refused although it is a well-formed
    // number.
    field(*window_, "pip_size")->setText("0");
    EXPECT_EQ(close_message_box([&] { window_->_start(); }),
              "ORVEX|  - The pip size must be a number above 0, got \"0\".");
    EXPECT_FALSE(window_->_is_running());

    find<QComboBox>(*window_, "recognition")->setCurrentText("extended");
    field(*window_, "pip_size")->setText(" 0.1 ");
    window_->_start();
    wait_for_idle();
    const settings::Config saved = settings::load_config(paths_);
    EXPECT_EQ(saved["recognition"], "extended");
    EXPECT_EQ(saved["pip_size"], "0.1");
    OrvexApp reopened(paths_);
    EXPECT_EQ(find<QComboBox>(reopened, "recognition")->currentText(), "extended");
    EXPECT_EQ(field(reopened, "pip_size")->text(), "0.1");

    // The file still holds both values from the run before. This second run shows that going back
    // to "standard" takes the key out again and does not leave the old "extended" in force.
    find<QComboBox>(*window_, "recognition")->setCurrentText("standard");
    field(*window_, "pip_size")->clear();
    window_->_start();
    wait_for_idle();
    EXPECT_FALSE(settings::load_config(paths_).contains("recognition"))
        << "standard is the record without the key";
}

TEST_F(WindowRun, LoginPromptsAppearOverTheWindow) {
    authorized_ = false;
    std::vector<std::string> asked;
    // A wrong code is asked for again, without a new code.
    std::vector<QString> answers = {"+49 151 2345", "54321", "12345"};
    // The prompts are modal and run their own event loop while the test is inside wait_for_idle,
    // so a timer has to answer them. It is declared after the two lists it uses and is therefore
    // destroyed before them.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        // Most ticks find no prompt and do nothing. The check for remaining answers keeps front()
        // from being called on an empty list if a further prompt appears.
        if (dialog == nullptr || answers.empty()) {
            return;
        }
        asked.push_back(dialog->windowTitle().toStdString() + " / " +
                        dialog->labelText().toStdString());
        dialog->setTextValue(answers.front());
        // Each answer is used up before its prompt closes, so the next prompt gets the next one:
        // the number, then the wrong code 54321, then 12345.
        answers.erase(answers.begin());
        dialog->accept();
    });
    answerer.start(10);
    window_->_start();
    wait_for_idle();
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "ORVEX Login / Phone number (+ ...):", "ORVEX Login / Verification code:",
                         "ORVEX Login / Verification code:"}));
    // The wrong code leads to a second prompt but not to a second request, so exactly one code was
    // asked for, with the number as typed.
    EXPECT_EQ(journal_->count("request_login_code:+49 151 2345"), 1);
    const std::string out = terminal();
    EXPECT_NE(out.find("Code sent \u2026\nPHONE_CODE_INVALID Enter it again.\nLogin "
                       "successful.\nConnected.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("+49"), std::string::npos) << "the phone number stays out of the terminal";
    EXPECT_NE(out.find("BACKTEST RESULTS"), std::string::npos);
}

TEST_F(WindowRun, StopDuringDownloadAbortsBeforeTelegram) {
    // The first fetch waits on this promise, which ties the stop to the middle of the download
    // without relying on timing. The future is shared because a lambda that captures a plain one
    // could not be copied.
    std::promise<void> stop_clicked;
    std::shared_future<void> clicked = stop_clicked.get_future().share();
    on_fetch_ = [clicked](int n) {
        if (n == 1) {
            clicked.wait();
        }
    };
    window_->_start();
    // Follows the start at once, with no event processed between them; the run already counts as
    // running, so this call is the stop.
    window_->_start();
    EXPECT_EQ(find<QPushButton>(*window_, "btn_run")->text(), "STOPPING...");
    EXPECT_FALSE(find<QPushButton>(*window_, "btn_run")->isEnabled());
    // Released only after the label and the disabled button have been checked. Earlier, the run
    // could end and change the button back before they were read; without it the fetch would never
    // return.
    stop_clicked.set_value();
    wait_for_idle();
    const std::string out = terminal();
    EXPECT_NE(out.find("\n[!] Stop requested.\n"), std::string::npos) << "no batch to finish yet";
    EXPECT_TRUE(out.ends_with("\n\n[!] BACKTEST ABORTED. No results saved.\n")) << out;
    EXPECT_EQ(out.find("Telegram"), std::string::npos) << out;
    EXPECT_EQ(journal_->count("connect"), 0);
    EXPECT_EQ(find<QPushButton>(*window_, "btn_run")->text(), "START BACKTEST");
}

TEST_F(WindowRun, GroupListingWritesIntoTheTerminal) {
    window_->_list_groups();
    const auto deadline = steady_clock::now() + seconds(20);
    // The listing's text arrives through the event loop, so the loop must process events while it
    // waits. After 20 seconds it gives up without failing; the checks below then fail and print
    // the text.
    while (terminal().find("entries found") == std::string::npos &&
           steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(milliseconds(5));
    }
    const std::string out = terminal();
    EXPECT_NE(out.find("ORVEX Gold Signal Backtester ready."), std::string::npos)
        << "a listing keeps the terminal";
    EXPECT_NE(out.find("\n\nConnecting to list groups \u2026\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  0 entries found. Paste the ID into the 'Group' tab."), std::string::npos);
}

TEST_F(WindowRun, ClosingDuringARunStopsAndJoinsIt) {
    // Holds the first fetch for 200 ms, so that the run is still working when the window is asked
    // to close.
    on_fetch_ = [](int n) {
        if (n == 1) {
            std::this_thread::sleep_for(milliseconds(200));
        }
    };
    std::vector<QString> asked;
    bool answer = false;
    // Takes the place of the question box. It reads answer through a reference, so the same
    // function refuses the first close and agrees to the second.
    window_->confirm_close = [&](const QString& question) {
        asked.push_back(question);
        return answer;
    };
    window_->_start();
    ASSERT_TRUE(window_->_is_running());
    window_->close();
    EXPECT_TRUE(window_->_is_running()) << "the user chose to let the run go on";
    answer = true;
    window_->close();
    EXPECT_FALSE(window_->_is_running()) << "close returns after the run has ended";
    // Two entries for two closes during the run: the refused one and the accepted one. The third
    // close below must not add another.
    EXPECT_EQ(asked, (std::vector<QString>(2, QStringLiteral("A backtest is running. Stop it and "
                                                             "close ORVEX?"))));
    window_->close();
    EXPECT_EQ(asked.size(), 2u) << "nothing runs: nothing to ask";
    // Close has joined the run, but its last lines may still wait in the event queue; they reach
    // the terminal here.
    QCoreApplication::processEvents();
    const std::string out = terminal();
    EXPECT_TRUE(out.ends_with("\n[!] BACKTEST ABORTED. No results saved.\n")) << out;
    EXPECT_EQ(journal_->count("connect"), 0);
}

// The program ends through the ordinary exit, with its objects destroyed, while a run was
// working when the window closed.
TEST_F(WindowRun, ProgramEndsNormallyAfterClosingDuringARun) {
    // In this style the child process starts the program anew and runs the test from its
    // beginning. A plain fork would copy only the calling thread, which does not suit a test with
    // a working run thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    on_fetch_ = [](int) { std::this_thread::sleep_for(milliseconds(100)); };
    // The block runs in the child process. Exit code 0 needs both a destroyed window and no
    // connection attempt, and a crash while the program's objects are torn down would end the
    // child by a signal and fail the test too. The empty pattern accepts whatever the child
    // prints.
    EXPECT_EXIT(
        {
            window_->confirm_close = [](const QString&) { return true; };
            window_->_start();
            window_->close();
            window_.reset();
            std::exit(window_ == nullptr && journal_->count("connect") == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace orvex::app
