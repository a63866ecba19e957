/*
 * Drives the real main window inside a program folder of its own and compares three things: what
 * the widgets show, what _collect_cfg gathers from them and what reaches the settings file.
 * Settings are written before a window is built, because the tests expect the new window to show
 * them. Widgets are looked up by object name, so renaming one in the window breaks its tests here.
 * Layout checks call settle before they measure.
 */
#include "app/main_window.h"
#include "app/source_choice.h"
#include "app/startup.h"
#include "app/widget_test_support.h"
#include "app/window_test_support.h"
#include "settings/config.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace orvex::app {
namespace {

namespace fs = std::filesystem;
using testing::field;
using testing::find;
using testing::settle;
using testing::terminal_of;

// The base class supplies the folder, the paths and the settings helpers; this name only groups
// the tests.
class MainWindow : public testing::ProgramFolder {};

TEST_F(MainWindow, OpensWithDefaultsReadyLinesAndFolders) {
    // No settings file exists yet, so everything read below is a default.
    OrvexApp window(paths);
    settle();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("ORVEX · Gold Signal Backtester"));
    EXPECT_TRUE(field(window, "api_id")->text().isEmpty());
    EXPECT_TRUE(field(window, "api_hash")->text().isEmpty());
    EXPECT_TRUE(field(window, "group_id")->text().isEmpty());
    EXPECT_TRUE(field(window, "date_from")->text().isEmpty());
    EXPECT_EQ(find<QComboBox>(window, "tp_target")->currentText(), QStringLiteral("10"));
    EXPECT_FALSE(window._is_running());
    EXPECT_EQ(find<QPushButton>(window, "btn_run")->text(), QStringLiteral("START BACKTEST"));
    const auto* notebook = find<QTabWidget>(window, "notebook");
    EXPECT_EQ(notebook->count(), 5);
    // Drawn monochrome icons stand for the emoji, which would be the only colourful blocks.
    EXPECT_EQ(notebook->tabText(3), QStringLiteral(" Strategy "));
    EXPECT_EQ(notebook->tabText(4), QStringLiteral(" Results "));
    for (int i = 0; i < notebook->count(); ++i) {
        EXPECT_FALSE(notebook->tabIcon(i).isNull()) << i;
    }
    EXPECT_EQ(terminal_of(window).log->toPlainText(),
              QStringLiteral("ORVEX Gold Signal Backtester ready.\n"
                             "  Enter API data and start backtest.\n"));
    // Building the window creates both folders, while the settings file is left to a later save.
    EXPECT_TRUE(fs::is_directory(base / "sessions"));
    EXPECT_TRUE(fs::is_directory(base / "orvex_backtests"));
    EXPECT_FALSE(fs::exists(base / "orvex_config.json")) << "opening the window writes nothing";
}

TEST_F(MainWindow, FoldersThatCannotBeCreatedAreReported) {
    // An ordinary file occupies the folder's name, so creating the folder must fail. The window
    // still opens and reports the failure in its terminal.
    std::ofstream(base / "orvex_backtests") << "a file where the folder belongs";
    OrvexApp window(paths);
    settle();
    EXPECT_TRUE(terminal_of(window).log->toPlainText().contains(
        QString::fromStdString("Cannot create the folders " + paths.sessions.string() + " and " +
                               paths.reports.string() + ".")));
}

TEST_F(MainWindow, FieldsShowTheSettingsAndTheHashIsMasked) {
    // The invalid date_to is deliberate: the field has to show stored text as it is instead of
    // dropping it.
    write_settings(R"({"api_id": "12345", "api_hash": "abcdef", "group_id": "-100777",
                       "date_from": "2024-01-02", "date_to": "not a date", "tp_target": "7"})");
    OrvexApp window(paths);
    EXPECT_EQ(field(window, "api_id")->displayText(), QStringLiteral("12345"));
    EXPECT_EQ(field(window, "api_hash")->text(), QStringLiteral("abcdef"));
    // text() returns the real hash while displayText() returns what is drawn, here one U+25CF for
    // each of the six characters.
    EXPECT_EQ(field(window, "api_hash")->displayText(), QString(6, QChar(0x25CF)));
    EXPECT_EQ(field(window, "group_id")->text(), QStringLiteral("-100777"));
    EXPECT_EQ(field(window, "date_from")->text(), QStringLiteral("2024-01-02"));
    EXPECT_EQ(field(window, "date_to")->text(), QStringLiteral("not a date"));
    QComboBox* box = find<QComboBox>(window, "tp_target");
    EXPECT_EQ(box->currentText(), QStringLiteral("7"));

    EXPECT_FALSE(box->isEditable()) << "the selector takes no typed text";
    // The list runs from 1 to 10, so index i stands for target i + 1.
    ASSERT_EQ(box->count(), 10);
    EXPECT_EQ(box->itemText(0), QStringLiteral("1"));
    EXPECT_EQ(box->itemText(9), QStringLiteral("10"));
}

TEST_F(MainWindow, CollectedSettingsAreTrimmedWithFixedSessionAndOffset) {
    // The stored session name, offset, CSV path and extra key must not survive collection, but the
    // acceptance must.
    write_settings(R"({"api_id": "1", "session_name": "/elsewhere/s", "tz_offset": "5",
                       "csv_path": "/x.csv", "extra": 1, "disclaimer_accepted": true})");
    OrvexApp window(paths);
    field(window, "api_id")->setText(QStringLiteral("  12345\t"));
    field(window, "api_hash")->setText(QStringLiteral(" 0123456789abcdef "));
    field(window, "group_id")->setText(QStringLiteral("  -100123  "));
    field(window, "date_from")->setText(QStringLiteral(" 2024-1-5 "));
    field(window, "date_to")->setText(QStringLiteral("2024-02-30"));
    // Index 2 is the third entry, which is why "3" is expected below.
    find<QComboBox>(window, "tp_target")->setCurrentIndex(2);

    Config expected = Config::object();
    expected["api_id"] = "12345";
    expected["api_hash"] = "0123456789abcdef";
    expected["session_name"] = session_path();
    expected["group_id"] = "-100123";
    // A real date is rewritten in padded form, so " 2024-1-5 " becomes "2024-01-05".
    expected["date_from"] = "2024-01-05";
    expected["date_to"] = "2024-02-30"; // no date: kept as typed, for the Start checks
    expected["tp_target"] = "3";
    expected["tz_offset"] = "0";
    expected["disclaimer_accepted"] = true;
    // Comparing the whole dump also catches a key that should not be there, such as csv_path or
    // extra.
    EXPECT_EQ(window._collect_cfg().dump(), expected.dump());

    // Saving the collected record keeps the acceptance for the next start.
    settings::save_config(paths, window._collect_cfg());
    EXPECT_TRUE(is_truthy(settings::load_config(paths)["disclaimer_accepted"]));
}

TEST_F(MainWindow, ClosingKeepsTheFieldsAndTheAcceptance) {
    write_settings(R"({"api_id": "1", "disclaimer_accepted": true})");
    {
        OrvexApp window(paths);
        window.show();
        field(window, "group_id")->setText(QStringLiteral("-100555"));
        field(window, "date_from")->setText(QStringLiteral("2024-3-1"));
        field(window, "date_to")->setText(QStringLiteral("31.03.2024"));
        // Closing is what saves; nothing in this test calls save_config. The inner scope then
        // destroys the window before the file is read.
        window.close();
    }
    const Config saved = settings::load_config(paths);
    EXPECT_EQ(saved["group_id"], "-100555");
    EXPECT_EQ(saved["date_from"], "2024-03-01");
    EXPECT_EQ(saved["date_to"], "31.03.2024") << "kept as typed, for the Start checks";
    EXPECT_TRUE(is_truthy(saved["disclaimer_accepted"]));
    // A second window shows that the text which is no date also survives loading.
    OrvexApp again(paths);
    EXPECT_EQ(field(again, "date_to")->text(), QStringLiteral("31.03.2024"));
}

TEST_F(MainWindow, OpensWideEnoughForTradeAndSavedLines) {
    OrvexApp window(paths);
    window.show();
    window.resize(window.sizeHint());
    settle();
    const QFontMetrics fm(terminal_of(window).log->font());
    // The terminal must fit 140 digits of its own font across, measured on the viewport so that
    // frame and scroll bar do not count.
    EXPECT_GE(terminal_of(window).log->viewport()->width(),
              fm.horizontalAdvance(QString(140, QLatin1Char('0'))));
}

TEST_F(MainWindow, AcceptanceIsCollectedOnlyWhenStored) {
    OrvexApp window(paths);
    // Without a stored acceptance the key is absent altogether, not present with a false value.
    EXPECT_FALSE(window._collect_cfg().contains("disclaimer_accepted"));
    EXPECT_FALSE(window._collect_cfg().contains("csv_path"));
}

TEST_F(MainWindow, WheelScrollsTheDataTabOnlyWhenOverIt) {
    OrvexApp window(paths);
    // A small window, together with the tall page below, makes sure that there is something to
    // scroll.
    window.resize(700, 420);
    window.show();
    find<QTabWidget>(window, "notebook")->setCurrentIndex(2);
    auto* canvas = find<QScrollArea>(window, "data_canvas");
    // The other tabs make the notebook tall enough for the Data tab's content; make it taller.
    canvas->widget()->setMinimumHeight(3000);
    settle();
    QScrollBar* bar = canvas->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page must be taller than its view for this test";

    // Sends a wheel event straight to the target. sendEvent returns only after delivery, so the
    // scroll bar can be read at once. A delta of 120 is one notch, and a negative one scrolls
    // down.
    auto wheel = [](QWidget* target, int delta) {
        QWheelEvent event(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    // One unit is a tenth of the visible height and at least 1; a view 300 pixels high scrolls by
    // 30 per notch.
    const int unit = std::max(1, canvas->viewport()->height() / 10);
    wheel(canvas->widget(), -120);
    EXPECT_EQ(bar->value(), unit) << "one notch towards the user scrolls one unit down";
    // The wheel also works over an input field on the page, and one notch up undoes the notch
    // down.
    wheel(field(window, "date_from"), 120);
    EXPECT_EQ(bar->value(), 0);
    // Half a notch is sent downwards because the bar is already at the top, where an upward move
    // would go unnoticed.
    wheel(canvas->viewport(), -60);
    EXPECT_EQ(bar->value(), 0) << "less than a notch truncates to nothing";

    // Two notches down would move the bar by two units if the terminal passed them on.
    wheel(terminal_of(window).log->viewport(), -240);
    EXPECT_EQ(bar->value(), 0) << "the terminal does not scroll the Data tab";
}

TEST_F(MainWindow, ExtraHeightGoesToTheNotebookAndTheTerminal) {
    OrvexApp window(paths);
    window.show();
    settle();
    // The order matters: the first two parts may grow and the remaining three must keep their
    // height.
    const QWidget* parts[] = {find<QTabWidget>(window, "notebook"), &terminal_of(window),
                              find<QPushButton>(window, "btn_run"),
                              find<QProgressBar>(window, "progress"),
                              find<QLabel>(window, "guide_link")};
    auto heights = [&] {
        std::vector<int> out;
        for (const QWidget* part : parts) {
            out.push_back(part->height());
        }
        return out;
    };
    const std::vector<int> before = heights();
    window.resize(window.width() + 100, window.height() + 300);
    settle();
    const std::vector<int> after = heights();
    EXPECT_GT(after[0], before[0]);
    EXPECT_GT(after[1], before[1]);
    // The two growing parts share the added 300 pixels exactly, so no gap opens elsewhere in the
    // window.
    EXPECT_EQ(after[0] - before[0] + after[1] - before[1], 300);
    EXPECT_EQ(std::vector<int>(after.begin() + 2, after.end()),
              std::vector<int>(before.begin() + 2, before.end()));
    EXPECT_EQ(find<QProgressBar>(window, "progress")->height(), 3);
}

// Whole text lines the terminal shows without scrolling.
int visible_lines(QPlainTextEdit* log) {
    // The added lines give the first block a laid-out text line to measure. They stay in the log,
    // so each call makes it longer.
    for (int i = 0; i < 40; ++i) {
        log->appendPlainText(QStringLiteral("line"));
    }
    const qreal line = log->document()->firstBlock().layout()->boundingRect().height();
    const int margin = static_cast<int>(2 * log->document()->documentMargin());
    // The margin counts twice, for top and bottom, and the cast drops a partly visible line. A
    // viewport of 330 with a margin of 4 and lines of 16 gives 322 / 16, so 20.
    return static_cast<int>((log->viewport()->height() - margin) / line);
}

TEST_F(MainWindow, TerminalOpensTwentyLinesHighAndKeepsEightAtTheSmallestSize) {
    OrvexApp window(paths);
    window.show();
    window.resize(window.sizeHint());
    settle();
    EXPECT_GE(visible_lines(terminal_of(window).log), 20);
    // The smallest size the layout asks for must still leave the terminal usable.
    window.resize(window.minimumSizeHint());
    settle();
    EXPECT_GE(visible_lines(terminal_of(window).log), 8);
}

TEST_F(MainWindow, ButtonsCallReplaceableHandlers) {
    OrvexApp window(paths);
    settle();
    // No handlers are set yet, so the click falls to the default, which only reports in the
    // terminal.
    QTest::mouseClick(find<QPushButton>(window, "btn_run"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(terminal_of(window).log->toPlainText().contains("not available"));

    int starts = 0;
    int listings = 0;
    // The handlers are replaced after the window was built, so the buttons must look up the
    // current handler at each click.
    window.set_handlers([&] { ++starts; }, [&] { ++listings; });
    QTest::mouseClick(find<QPushButton>(window, "btn_run"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>(window, "btn_groups"), Qt::LeftButton);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(listings, 1);
    EXPECT_EQ(find<QPushButton>(window, "btn_groups")->text(), QStringLiteral("Show all groups"));
}

TEST_F(MainWindow, AskTextFromAWorkerWaitsForTheAnswer) {
    OrvexApp window(paths);
    window.show();
    struct Case {
        bool secret;
        bool accept;
        std::string expected;
    };
    // The cases cover a plain answer, a masked one and a cancelled prompt, which gives an empty
    // string even though text was typed.
    const Case cases[] = {{false, true, "+49123"}, {true, true, "+49123"}, {false, false, ""}};
    for (const auto& c : cases) {
        std::string answer = "unset";
        std::atomic<bool> done{false};
        QString title, label, shown;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        // The prompt runs a nested event loop, so it is answered from a timer inside it.
        QTimer answerer;
        answerer.setInterval(10);
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            // The timer may fire before the prompt opens or after it has closed, so such ticks do
            // nothing.
            if (dialog == nullptr) {
                return;
            }
            // The properties are copied while the dialog is open, as it may be gone once it has
            // been answered.
            title = dialog->windowTitle();
            label = dialog->labelText();
            echo = dialog->textEchoMode();
            dialog->setTextValue(QStringLiteral("+49123"));
            shown = dialog->findChild<QLineEdit*>()->displayText();
            c.accept ? dialog->accept() : dialog->reject();
        });
        answerer.start();
        // ask_text blocks its caller until the prompt is answered, so it runs on a worker while
        // this thread keeps handling events.
        std::thread worker([&] {
            answer = window.ask_text("ORVEX Login", "Phone number (+ ...):", c.secret);
            done = true;
        });
        // This thread has to process events for the prompt to appear, so it waits in steps of 10
        // ms, up to about 5 seconds. Joining the worker straight away would leave the prompt
        // unanswered.
        for (int i = 0; i < 500 && !done; ++i) {
            QTest::qWait(10);
        }
        answerer.stop();
        // answer is a plain string written by the worker, so it is read only after the join.
        worker.join();
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(title, QStringLiteral("ORVEX Login"));
        EXPECT_EQ(label, QStringLiteral("Phone number (+ ...):"));
        EXPECT_EQ(echo, c.secret ? QLineEdit::Password : QLineEdit::Normal);
        EXPECT_EQ(shown, c.secret ? QStringLiteral("******") : QStringLiteral("+49123"));
    }
}

} // namespace
} // namespace orvex::app

namespace orvex::app {
namespace {

// Every field and button of the settings tabs, and the Start button, says what it does.
TEST_F(MainWindow, EveryFieldAndButtonHasATooltip) {
    OrvexApp window(paths);
    auto* notebook = find<QTabWidget>(window, "notebook");
    std::vector<QWidget*> controls{find<QPushButton>(window, "btn_run")};
    // Tabs 0 to 3 hold the settings; the Results tab at index 4 is left out.
    for (int i = 0; i < 4; ++i) {
        for (QWidget* w : notebook->widget(i)->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QLineEdit*>(w) != nullptr ||
                                 qobject_cast<QComboBox*>(w) != nullptr ||
                                 qobject_cast<QAbstractButton*>(w) != nullptr ||
                                 qobject_cast<QListWidget*>(w) != nullptr;
            // The calendar's own widgets belong to its pop-up, not to the tab.
            if (control && w->window() == &window && !w->inherits("QScrollBar")) {
                controls.push_back(w);
            }
        }
    }
    // Guards the loop below: if the search found hardly any controls, the tooltip check would pass
    // without testing much.
    EXPECT_GT(controls.size(), 20u);
    for (QWidget* w : controls) {
        EXPECT_FALSE(w->toolTip().isEmpty())
            << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
}

TEST_F(MainWindow, TheApiHashCanBeShownAndHiddenAgain) {
    OrvexApp window(paths);
    QLineEdit* hash = field(window, "api_hash");
    hash->setText(QStringLiteral("0123456789abcdef"));
    auto* toggle = find<QToolButton>(window, "api_hash_toggle");
    EXPECT_EQ(hash->echoMode(), QLineEdit::Password);
    toggle->click();
    EXPECT_EQ(hash->displayText(), QStringLiteral("0123456789abcdef"));
    // The tooltip names what the next click will do, so it changes with the state.
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Hide the API Hash"));
    toggle->click();
    EXPECT_EQ(hash->displayText(), QString(16, QChar(0x25CF)));
}

// It opens within the free area of the screen it opens on (the offscreen screen is 800 x 600),
// and its place and tab come back at the next start; a place off every screen does not.
TEST_F(MainWindow, OpensOnItsScreenAndComesBackWhereItWas) {
    QRect place;
    {
        OrvexApp window(paths);
        window.show();
        settle();
        // The available geometry leaves out areas the desktop reserves, such as a task bar.
        const QRect free = window.screen()->availableGeometry();
        EXPECT_TRUE(free.contains(window.frameGeometry().topLeft()));
        EXPECT_LE(window.height(), free.height());
        EXPECT_LE(window.width(), free.width());
        window.setGeometry(40, 50, 700, 520);
        find<QTabWidget>(window, "notebook")->setCurrentIndex(2);
        // The place is read back from the window rather than assumed, and the second window is
        // compared with it.
        place = window.geometry();
        const Config cfg = window._collect_cfg();
        // The record holds x, y, width and height in this order, separated by commas.
        EXPECT_EQ(cfg[WINDOW_GEOMETRY_KEY], "40,50,700,520");
        EXPECT_EQ(cfg[WINDOW_TAB_KEY], "2");
        window.close();
    }
    {
        OrvexApp again(paths);
        again.show();
        settle();
        EXPECT_EQ(again.geometry(), place);
        EXPECT_EQ(find<QTabWidget>(again, "notebook")->currentIndex(), 2);
    }
    // The position lies far off the screen and tab 9 does not exist among the five, so the window
    // must return to the visible area and to the first tab.
    write_settings(R"({"window_geometry": "5000,4000,700,520", "window_tab": "9"})");
    OrvexApp moved(paths);
    moved.show();
    settle();
    EXPECT_TRUE(moved.screen()->availableGeometry().contains(moved.geometry().topLeft()));
    EXPECT_EQ(find<QTabWidget>(moved, "notebook")->currentIndex(), 0);
}

// The files and folders chosen are offered again, the newest first, at most six.
TEST_F(MainWindow, RecentExportsAndPriceFoldersAreKept) {
    // /x/a.json is stored as recent and also chosen again below, which tests that it is not listed
    // twice.
    write_settings(R"({"recent_exports": ["/x/old.json", "/x/a.json"],
                       "recent_price_folders": ["/p/old"]})");
    OrvexApp window(paths);
    testing::choose_exports(window, {QStringLiteral("/x/a.json"), QStringLiteral("/x/b.jsonl")});
    field(window, "price_folder")->setText(QStringLiteral("/p/new"));
    const Config cfg = window._collect_cfg();
    // The current choice comes first in its own order, followed by the older entries that are not
    // part of it.
    EXPECT_EQ(cfg[RECENT_EXPORTS_KEY], Config::array({"/x/a.json", "/x/b.jsonl", "/x/old.json"}));
    EXPECT_EQ(cfg[RECENT_PRICE_FOLDERS_KEY], Config::array({"/p/new", "/p/old"}));

    auto* recent = find<QToolButton>(window, "recent_exports");
    ASSERT_TRUE(recent->isEnabled());
    QList<QAction*> offered = recent->menu()->actions();
    // Files already chosen are not offered again, so two of the three recent files drop out of the
    // menu.
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0]->text(), QStringLiteral("/x/old.json"));
    // Picking a recent file adds it to the end of the choice, while picking a recent price folder
    // below replaces the field's text.
    offered[0]->trigger();
    EXPECT_EQ(testing::message_source(window).paths(),
              (std::vector<std::string>{"/x/a.json", "/x/b.jsonl", "/x/old.json"}));
    find<QToolButton>(window, "recent_price_folders")->menu()->actions()[0]->trigger();
    EXPECT_EQ(field(window, "price_folder")->text(), QStringLiteral("/p/old"));

    auto* list = find<QListWidget>(window, "export_files");
    auto* remove = find<QPushButton>(window, "remove_exports");
    EXPECT_FALSE(remove->isEnabled()) << "nothing selected";
    // Row 0 is /x/a.json. Selecting it enables the button, without which click() would do nothing.
    list->item(0)->setSelected(true);
    remove->click();
    EXPECT_EQ(testing::message_source(window).paths(),
              (std::vector<std::string>{"/x/b.jsonl", "/x/old.json"}));
}

} // namespace
} // namespace orvex::app
