// The window with its jobs: one at a time, the settings they lock, the shortcuts, the Start
// checks' marks, the wait for Telegram's link and the results of a run that gave none.
#include "app/results_view.h"
#include "app/window_run_fixture.h"
#include "app/window_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace orvex::app {
namespace {

using namespace std::chrono;
using testing::close_message_box;
using testing::field;
using testing::find;
using testing::WindowRun;

class WindowJobs : public WindowRun {
protected:
    void SetUp() override {
        WindowRun::SetUp();
        window_->show();
        QApplication::setActiveWindow(window_.get());
        QCoreApplication::processEvents();
    }
    QPushButton* run_button() { return find<QPushButton>(*window_, "btn_run"); }
    QPushButton* groups_button() { return find<QPushButton>(*window_, "btn_groups"); }
    QWidget* page(int i) { return find<QTabWidget>(*window_, "notebook")->widget(i); }
    QString lock_note() { return find<QLabel>(*window_, "lock_note")->text(); }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window_.get(), static_cast<Qt::Key>(key), modifiers);
        QCoreApplication::processEvents();
    }
};

// While the listing runs a backtest cannot start (its button says why), and Esc cancels only
// the listing; while a backtest runs the listing cannot start, and Esc stops only the backtest.
TEST_F(WindowJobs, OneJobAtATimeEachStoppedOnItsOwn) {
    hangs_ = {"list_dialogs"};
    window_->_list_groups();
    ASSERT_TRUE(wait_until([&] { return journal_->count("list_dialogs") == 1; }));
    EXPECT_FALSE(run_button()->isEnabled());
    EXPECT_TRUE(run_button()->toolTip().contains(QStringLiteral("group listing is running")));
    window_->_start();
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(window_->_is_running());
    EXPECT_FALSE(page(0)->isEnabled()) << "the listing reads the API data";
    EXPECT_TRUE(page(1)->isEnabled()) << "the Group tab holds the listing's cancel button";
    EXPECT_FALSE(lock_note().isEmpty());
    press(Qt::Key_Escape);
    ASSERT_TRUE(wait_until([&] { return groups_button()->text() == "Show all groups"; }));
    EXPECT_TRUE(run_button()->isEnabled());
    EXPECT_TRUE(page(0)->isEnabled());
    EXPECT_TRUE(lock_note().isEmpty());
    EXPECT_NE(terminal().find("Group listing cancelled."), std::string::npos);
    EXPECT_EQ(terminal().find("Error: Stopped."), std::string::npos);

    hangs_ = {"connect"};
    press(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(window_->_is_running()) << "Ctrl+Enter starts the backtest";
    ASSERT_TRUE(wait_until([&] { return journal_->count("connect") == 2; }))
        << "the listing's client connected first";
    EXPECT_FALSE(groups_button()->isEnabled());
    EXPECT_TRUE(groups_button()->toolTip().contains(QStringLiteral("backtest is running")));
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(page(i)->isEnabled()) << "the run's settings are locked: " << i;
    }
    window_->_list_groups();
    EXPECT_FALSE(window_->listing_job().running());
    press(Qt::Key_Escape);
    wait_for_idle();
    const std::string out = terminal();
    EXPECT_TRUE(out.ends_with("[!] BACKTEST ABORTED. No results saved.\n")) << out;
    EXPECT_TRUE(groups_button()->isEnabled());
    EXPECT_TRUE(page(2)->isEnabled());
}

// A refused field is framed and focused on its tab; typing in it takes the frame away.
TEST_F(WindowJobs, RefusedFieldsAreFramedAndTheFirstFocused) {
    QLineEdit* date_to = field(*window_, "date_to");
    date_to->setText(QStringLiteral("2024-02-30"));
    EXPECT_EQ(close_message_box([&] { window_->_start(); }),
              "ORVEX|  - To date 2024-02-30 is not a real date.");
    QCoreApplication::processEvents();
    EXPECT_TRUE(date_to->property("refused").toBool());
    EXPECT_EQ(find<QTabWidget>(*window_, "notebook")->currentIndex(), 2);
    EXPECT_EQ(window_->focusWidget(), date_to);
    QTest::keyClick(date_to, Qt::Key_Backspace);
    EXPECT_FALSE(date_to->property("refused").toBool());
}

// Before the link is up the window shows how long it has waited, then plainly that there is no
// connection, with Stop at hand; the specified lines follow once it is up.
TEST_F(WindowJobs, TheWaitForTelegramsLinkIsShown) {
    const auto up_at = steady_clock::now() + milliseconds(600);
    link_ = [up_at] {
        return steady_clock::now() < up_at ? run::Connection::WaitingForNetwork
                                           : run::Connection::Ready;
    };
    window_->_start();
    ASSERT_TRUE(wait_until([&] {
        return terminal().find("No connection to Telegram: check the network. Still trying") !=
               std::string::npos;
    }));
    EXPECT_TRUE(run_button()->isEnabled());
    EXPECT_EQ(run_button()->text(), QStringLiteral("STOP BACKTEST"));
    wait_for_idle();
    const std::string out = terminal();
    EXPECT_NE(out.find("Connecting to Telegram \u2026\n  Telegram: connected.\nConnected.\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("BACKTEST RESULTS"), std::string::npos);
}

// The results of a run stay on their tab when the next run fails or is stopped, marked as an
// earlier run's.
TEST_F(WindowJobs, ResultsOfAnEarlierRunAreMarkedAsSuch) {
    window_->_start();
    wait_for_idle();
    ResultsView& view = *find<ResultsView>(*window_);
    ASSERT_EQ(view.pages->currentWidget(), view.views);
    EXPECT_TRUE(view.earlier->isHidden());
    failures_ = {{"resolve_entity", "Chat not found"}};
    window_->_start();
    wait_for_idle();
    EXPECT_FALSE(view.earlier->isHidden());
    EXPECT_EQ(view.earlier->text(), QStringLiteral("These are the results of an earlier run: the "
                                                   "last run ended without results."));
    EXPECT_EQ(view.pages->currentWidget(), view.views) << "the earlier results stay";
}

} // namespace
} // namespace orvex::app
