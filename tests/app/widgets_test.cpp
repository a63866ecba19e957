/*
 * Drives the desktop widgets through simulated keys, clicks and wheel turns on Qt's offscreen
 * platform, then checks what they show and what reaches the disk. One application object serves
 * the whole run and is created before the first test. Work that widgets queue for later takes
 * effect when the event loop turns, so most tests act, call settle() and then read. Window and
 * start-up tests work in a temporary folder of their own, and modal dialogs are handled from
 * timers because they hold up the code that opened them. The sections cover the terminal log, date
 * fields, main window, legal notices and results view.
 */
#include "app/date_entry.h"
#include "app/disclaimer_dialog.h"
#include "app/main_window.h"
#include "app/results_view.h"
#include "app/startup.h"
#include "app/style.h"
#include "app/terminal_panel.h"
#include "settings/config.h"
#include "settings/date_text.h"
#include "settings/program_folder.h"

#include <QApplication>
#include <QAreaSeries>
#include <QCalendarWidget>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>
#include <QValueAxis>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvex::app {
namespace {

namespace fs = std::filesystem;
using std::chrono::year_month_day;

// Widgets can be built only while a QApplication exists. googletest calls SetUp before the first
// test and TearDown after the last, so the application outlives each fixture's widgets.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The platform plugin is picked while QApplication is being constructed, so the variable
        // has to be set before that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps a reference to argc and the argv pointers for its whole life. They
        // are static because locals would be gone once SetUp returns.
        static int argc = 1;
        static char name[] = "app_widgets_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        apply_app_style(*app_);
    }
    // Destroys the application during the test run's own teardown instead of leaving it to
    // whenever the environment object is deleted.
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

// The initialiser runs before main, so the environment is registered by the time the tests start.
// googletest takes ownership of the raw pointer, which therefore must not be deleted here.
[[maybe_unused]] auto* const QT_ENV = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs pending work to completion for code that has no running event loop. Handling one event may
// post another, hence several rounds. Objects released with deleteLater() need the explicit
// DeferredDelete pass, because processEvents() called from outside a loop leaves them alive.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A text that ends in a line break yields an empty last element: "a\n" gives {"a", ""}. An empty
// log gives one empty string, not an empty list. The expected lists below count on this.
QStringList lines_of(const QPlainTextEdit* log) {
    QStringList lines = log->toPlainText().split(QLatin1Char('\n'));
    return lines;
}

// ---------------------------------------------------------------- terminal

class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed size and a shown panel give the log a real layout, which the scroll bar checks
        // need. The panel is made active for the keyboard tests.
        panel.resize(600, 300);
        panel.show();
        QApplication::setActiveWindow(&panel);
    }
    // Writes a batch and waits until it has reached the document, so the caller can read the log
    // straight away.
    void fill(const std::vector<LogLine>& lines) {
        panel._log_batch(lines);
        settle();
    }
    // Needs an open search bar, so call _open_log_search() first. Each character arrives as its
    // own key press, just as a user's typing would.
    void type(const QString& text) {
        QTest::keyClicks(panel._search_entry, text);
        settle();
    }
    QString result() const { return panel._search_result->text(); }
    // Start of the current-match highlight (the last extra selection).
    int current_start() const {
        // Relies on the panel putting the current match after the plain highlights. The result is
        // a character position in the whole document, or -1 when nothing is highlighted.
        auto sels = panel.log->extraSelections();
        return sels.isEmpty() ? -1 : sels.last().cursor.selectionStart();
    }

    TerminalPanel panel;
};

// Each of four threads writes 150 single lines and then one batch of 50. Lines of different
// threads may mix freely, but each thread's own lines must keep their order and a batch must stay
// in one piece.
TEST_F(Terminal, WritesFromSeveralThreadsKeepTheirOrder) {
    constexpr int THREADS = 4;
    constexpr int LINES = 150;
    std::vector<std::thread> workers;
    for (int t = 0; t < THREADS; ++t) {
        // t is captured by value, since the loop goes on changing it while the threads run.
        workers.emplace_back([this, t] {
            for (int n = 0; n < LINES; ++n) {
                panel._log(QStringLiteral("t%1 %2").arg(t).arg(n).toStdString(), "info");
            }
            std::vector<LogLine> batch;
            for (int n = 0; n < 50; ++n) {
                batch.emplace_back(QStringLiteral("b%1 %2").arg(t).arg(n).toStdString(), "dim");
            }
            panel._log_batch(batch);
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    // The threads have finished, yet no event has been processed on this thread since, so the log
    // must still be empty. A write made directly from a worker would show up here.
    EXPECT_TRUE(panel.log->toPlainText().isEmpty()) << "writes are applied on the GUI thread";
    settle();

    const QStringList lines = lines_of(panel.log);
    // 4 × (150 + 50) = 800 written lines, plus the empty element after the last line break.
    ASSERT_EQ(lines.size(), THREADS * (LINES + 50) + 1);
    EXPECT_EQ(lines.last(), QString());
    // next[t] is the number expected on the next single line of thread t, and so also how many of
    // them have been seen.
    std::vector<int> next(THREADS, 0);
    for (int i = 0; i < lines.size() - 1; ++i) {
        const QStringList parts = lines[i].split(QLatin1Char(' '));
        const int t = parts[0].mid(1).toInt();
        if (parts[0].startsWith(QLatin1Char('t'))) {
            EXPECT_EQ(parts[1].toInt(), next[t]++) << "line " << i;
        } else {
            EXPECT_EQ(next[t], LINES) << "a thread's batch follows its single lines";
            // One batch is one task: its 50 lines stand together.
            for (int n = 0; n < 50; ++n) {
                EXPECT_EQ(lines[i + n], QStringLiteral("b%1 %2").arg(t).arg(n));
            }
            // Together with the loop's own ++i this steps over all 50 lines of the batch just
            // checked.
            i += 49;
        }
    }
}

TEST_F(Terminal, TagsColourTheirLinesAndHeaderIsBold) {
    struct Case {
        const char* tag;
        const char* colour;
    };
    const Case cases[] = {{"win", "#27ae60"}, {"loss", "#c0392b"}, {"header", "#c8a84b"},
                          {"dim", "#555555"}, {"info", "#8ecae6"}, {"warn", "#e9c46a"},
                          {"ambi", "#5b8cdb"}};
    std::vector<LogLine> lines;
    for (const auto& c : cases) {
        lines.emplace_back(std::string("line ") + c.tag, c.tag);
    }
    lines.emplace_back("plain", "");
    fill(lines);

    QTextBlock block = panel.log->document()->firstBlock();
    for (const auto& c : cases) {
        ASSERT_EQ(block.text(), QStringLiteral("line %1").arg(QLatin1String(c.tag)));
        // The tag's format sits on the characters, so it is read from the first fragment of the
        // block and not from the block's own format.
        const QTextCharFormat fmt = block.begin().fragment().charFormat();
        EXPECT_EQ(fmt.foreground().color(), QColor(QLatin1String(c.colour))) << c.tag;
        // Comparing two booleans checks both directions: the header must be bold and the other
        // tags must not be.
        EXPECT_EQ(fmt.fontWeight() == QFont::Bold, std::string(c.tag) == "header") << c.tag;
        block = block.next();
    }
    EXPECT_EQ(block.text(), QStringLiteral("plain"));
    // An empty tag sets no colour at all, which leaves the text in the widget's own colour.
    // Testing for the property tells this apart from a colour that merely looks the same.
    EXPECT_FALSE(block.begin().fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));
}

TEST_F(Terminal, LineBreaksInsideATextMakeSeveralLinesWithTheSameTag) {
    // The worker is joined before the second write, so the order of the two texts is fixed. The
    // leading line break produces an empty block 0, which puts "STAGE 1" in block 1 and "one" to
    // "three" in blocks 2 to 4.
    std::thread worker([this] { panel._log("\nSTAGE 1", "header"); });
    worker.join();
    panel._log("one\ntwo\nthree", "ambi");
    settle();

    EXPECT_EQ(panel.log->toPlainText(), QStringLiteral("\nSTAGE 1\none\ntwo\nthree\n"));
    QTextBlock block = panel.log->document()->findBlockByNumber(1);
    EXPECT_EQ(block.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    for (int n = 2; n <= 4; ++n) {
        block = panel.log->document()->findBlockByNumber(n);
        EXPECT_EQ(block.begin().fragment().charFormat().foreground().color(), QColor("#5b8cdb"))
            << block.text().toStdString();
    }
}

TEST_F(Terminal, AProgressLineTakesThePlaceOfTheOneBefore) {
    fill({{"start", "header"}});
    // Two progress writes in a row leave one line: the second replaces the first, while "start"
    // above it stays untouched.
    panel._log_progress("  1 of 3", "dim");
    panel._log_progress("  2 of 3", "dim");
    settle();
    EXPECT_EQ(lines_of(panel.log), QStringList({"start", "  2 of 3", ""}));
    // Another line keeps the last progress; the next progress line starts anew.
    panel._log("next");
    // "next" now stands last, so "1 of 2" must be added below it. Replacing at this point would
    // eat a normal line.
    panel._log_progress("  1 of 2", "dim");
    panel._log_progress("  2 of 2", "dim");
    settle();
    EXPECT_EQ(lines_of(panel.log), QStringList({"start", "  2 of 3", "next", "  2 of 2", ""}));
    panel.clear_log();
    // Clearing also ends any running progress line. The first one after it has nothing to replace
    // and simply becomes line one.
    panel._log_progress("  alone", "dim");
    settle();
    EXPECT_EQ(lines_of(panel.log), QStringList({"  alone", ""}));
}

TEST_F(Terminal, LongLinesScrollSidewaysAndEveryWriteShowsTheEnd) {
    std::vector<LogLine> lines;
    for (int n = 0; n < 100; ++n) {
        // The first line, with 400 characters, is far wider than the 600 pixel panel, which gives
        // the horizontal bar a range as long as lines don't wrap. The 100 lines give 101 blocks
        // because of the empty one at the end.
        lines.emplace_back(std::string(n == 0 ? 400 : 10, 'x'), "");
    }
    fill(lines);
    EXPECT_EQ(panel.log->document()->blockCount(), 101) << "no wrapping";
    EXPECT_GT(panel.log->horizontalScrollBar()->maximum(), 0);

    QScrollBar* bar = panel.log->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    // Scrolling to the top first makes the next check meaningful: the write itself has to bring
    // the view back to the end.
    bar->setValue(0);
    panel._log("more");
    settle();
    EXPECT_EQ(bar->value(), bar->maximum());
    // Rules out the trivial case in which value and maximum are both 0 because everything fits.
    EXPECT_GT(bar->value(), 0);
}

TEST_F(Terminal, ClearingRemovesEverything) {
    fill({{"a", "win"}, {"b", ""}});
    panel.clear_log();
    EXPECT_TRUE(panel.log->toPlainText().isEmpty());
}

TEST_F(Terminal, SearchIgnoresCaseAndCountsMatchesWithoutOverlap) {
    struct Case {
        std::vector<LogLine> lines;
        QString query;
        std::vector<int> starts;
        QString label;
    };
    // Starts are positions in the whole text. "[WIN ]" takes 0 to 5 and its line break 6, so the
    // matches for "win" begin at 1 and 7. In "aaaa" the search resumes after each match, giving 0
    // and 2 but not 1. The dot in "a.c" is taken literally and so does not match "abc".
    const Case cases[] = {
        {{{"[WIN ]", "win"}, {"Win Rate", "info"}}, "win", {1, 7}, "1 / 2"},
        {{{"aaaa", ""}}, "aa", {0, 2}, "1 / 2"},
        {{{"a.c abc", ""}}, "a.c", {0}, "1 / 1"},
        {{{"[WIN ]", ""}}, "loss", {}, "0 / 0"},
        {{{"two words", ""}}, "o w", {2}, "1 / 1"},
    };
    for (const auto& c : cases) {
        panel.clear_log();
        fill(c.lines);
        panel._open_log_search();
        // The bar stays open from one case to the next, so the previous query has to be removed
        // before typing.
        panel._search_entry->clear();
        type(c.query);
        EXPECT_EQ(panel._search_matches, c.starts) << c.query.toStdString();
        EXPECT_EQ(result(), c.label) << c.query.toStdString();
        const auto sels = panel.log->extraSelections();
        if (c.starts.empty()) {
            EXPECT_TRUE(sels.isEmpty());
        } else {
            // Each match gets a plain highlight, and the current one gets a second on top, so n
            // matches make n + 1 selections. A single match thus has two, which is why first and
            // last can differ in colour even then.
            ASSERT_EQ(sels.size(), qsizetype(c.starts.size()) + 1);
            EXPECT_EQ(sels.last().cursor.selectedText().size(), c.query.size());
            EXPECT_EQ(sels.last().format.background().color(), QColor("#c8a84b"));
            EXPECT_EQ(sels.first().format.background().color(), QColor("#5b8cdb"));
        }
    }
}

TEST_F(Terminal, ReturnAndShiftReturnWrapAround) {
    // Each word takes four characters and a line break, so the matches start at 0, 5 and 10.
    fill({{"gold", ""}, {"GOLD", ""}, {"Gold", ""}});
    panel._open_log_search();
    type("gold");
    EXPECT_EQ(result(), "1 / 3");
    EXPECT_EQ(current_start(), 0);

    QTest::keyClick(panel._search_entry, Qt::Key_Return);
    EXPECT_EQ(result(), "2 / 3");
    EXPECT_EQ(current_start(), 5);
    // From 2 / 3, the first of these presses goes to 3 / 3 and the second wraps to 1 / 3.
    QTest::keyClick(panel._search_entry, Qt::Key_Return);
    QTest::keyClick(panel._search_entry, Qt::Key_Return);
    EXPECT_EQ(result(), "1 / 3") << "the first follows the last";
    QTest::keyClick(panel._search_entry, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(result(), "3 / 3") << "the last precedes the first";
    EXPECT_EQ(current_start(), 10);
    EXPECT_EQ(panel.log->textCursor().position(), 10) << "the current match is scrolled to";
}

TEST_F(Terminal, EmptyQueryClearsTheLabelAndTheHighlights) {
    fill({{"abc", ""}});
    panel._open_log_search();
    type("b");
    EXPECT_EQ(result(), "1 / 1");
    // Deleting the only character leaves an empty query. That differs from a query without
    // matches: the label goes blank instead of showing "0 / 0".
    QTest::keyClick(panel._search_entry, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(result(), QString());
    EXPECT_TRUE(panel.log->extraSelections().isEmpty());
    EXPECT_TRUE(panel._search_matches.empty());
}

TEST_F(Terminal, EscapeRemovesHighlightsAndTheBar) {
    fill({{"abc abc", ""}});
    panel._open_log_search();
    type("abc");
    ASSERT_FALSE(panel.log->extraSelections().isEmpty());
    QTest::keyClick(panel._search_entry, Qt::Key_Escape);
    // The bar is destroyed and not just hidden. settle() delivers a pending deletion, after which
    // the guarded pointer reads null and no child of that name is left.
    settle();
    EXPECT_TRUE(panel.log->extraSelections().isEmpty());
    EXPECT_TRUE(panel._search_bar.isNull());
    EXPECT_TRUE(panel.findChildren<QWidget*>(QStringLiteral("search_bar")).isEmpty());

    panel._open_log_search();
    // _search_entry must already point to the new bar's field here, as the old one went away with
    // its bar.
    EXPECT_TRUE(panel._search_entry->text().isEmpty()) << "a new bar starts empty";
}

TEST_F(Terminal, CloseButtonClosesTheBar) {
    panel._open_log_search();
    auto* close = panel._search_bar->findChild<QPushButton*>();
    ASSERT_NE(close, nullptr);
    // findChild returns the first button it meets, so the text confirms it is the right one before
    // it is clicked.
    EXPECT_EQ(close->text(), QStringLiteral("✕"));
    QTest::mouseClick(close, Qt::LeftButton);
    settle();
    EXPECT_TRUE(panel._search_bar.isNull());
}

TEST_F(Terminal, CtrlFTwiceGivesOneBarWithItsTextSelected) {
    // Shortcuts and keyboard focus depend on the window being active, which can take some turns of
    // the event loop.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    QTest::keyClick(panel.log, Qt::Key_F, Qt::ControlModifier);
    settle();
    ASSERT_FALSE(panel._search_bar.isNull());
    type("abc");
    // The second press also holds Shift, so both key combinations must lead to the same bar. It is
    // reused, keeps the typed text and selects it, ready to be typed over.
    QTest::keyClick(panel.log, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(panel.findChildren<QWidget*>(QStringLiteral("search_bar")).size(), 1);
    EXPECT_EQ(panel._search_entry->selectedText(), QStringLiteral("abc"));
    EXPECT_TRUE(panel._search_entry->hasFocus());

    auto* layout = panel.layout();
    // Layout index 0 is the caption, so index 1 places the bar directly under it and pushes the
    // log down.
    EXPECT_EQ(layout->indexOf(panel._search_bar), 1) << "between the caption and the log";
}

// ---------------------------------------------------------------- date fields

TEST(DateEntry, GetterReadsOnlyRealDatesInYearMonthDayForm) {
    using std::chrono::day;
    using std::chrono::month;
    using std::chrono::year;
    struct Case {
        const char* text;
        std::optional<year_month_day> expected;
    };
    // Surrounding blanks and one-digit months or days are accepted, but the year needs exactly
    // four digits and the separators must be dashes. The date must also exist: 2024 is a leap
    // year, so 29 February passes there and fails for 2023. Anything else, an empty field
    // included, gives nullopt.
    const Case cases[] = {
        {"2023-01-15", year_month_day{year{2023}, month{1}, day{15}}},
        {" 2023-01-15 ", year_month_day{year{2023}, month{1}, day{15}}},
        {"2023-1-5", year_month_day{year{2023}, month{1}, day{5}}},
        {"2024-02-29", year_month_day{year{2024}, month{2}, day{29}}},
        {"2023-02-29", std::nullopt},
        {"2023-02-30", std::nullopt},
        {"2023-13-01", std::nullopt},
        {"15.01.2023", std::nullopt},
        {"23-01-15", std::nullopt},
        {"02023-01-15", std::nullopt},
        {"2023-001-15", std::nullopt},
        {"2023-01-15x", std::nullopt},
        {"2023/01/15", std::nullopt},
        {"2023-01-", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    QWidget parent;
    auto* grid = new QGridLayout(&parent);
    DateEntry entry = make_date_entry(&parent, grid, {1, 1, Qt::AlignLeft, {10, 5, 10, 5}});
    EXPECT_TRUE(entry.field->text().isEmpty());
    for (const auto& c : cases) {
        // The getter reads the field anew on each call, so one entry can serve all the cases.
        entry.field->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(entry.get_fn(), c.expected) << '"' << c.text << '"';
    }
    // The way back always pads month and day to two digits, even though the getter also reads
    // "2023-1-5".
    EXPECT_EQ(settings::date_text(year_month_day{year{2024}, month{3}, day{7}}), "2024-03-07");
}

// Opens the calendar through the button next to the field, as a user would. The field starts at
// 2020-01-01, which lets tests tell a written date from an untouched one.
class Calendar : public ::testing::Test {
protected:
    void SetUp() override {
        grid = new QGridLayout(&parent);
        entry =
            make_date_entry(&parent, grid, {0, 0, Qt::AlignLeft, {}}, QStringLiteral("2020-01-01"));
        parent.show();
        QTest::mouseClick(parent.findChild<QPushButton*>(QStringLiteral("calendar_button")),
                          Qt::LeftButton);
        settle();
        // Null if no modal dialog came up. SetUp doesn't stop on that, so each test asserts popup
        // before using it.
        popup = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    }
    QWidget parent;
    QGridLayout* grid = nullptr;
    DateEntry entry;
    QDialog* popup = nullptr;
};

TEST_F(Calendar, SelectWritesTheDayIntoTheField) {
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("Select Date"));
    EXPECT_EQ(popup->windowModality(), Qt::ApplicationModal);
    // The popup's corner lies 30 pixels below the top left corner of the field, in screen
    // coordinates.
    EXPECT_EQ(popup->pos(), entry.field->mapToGlobal(QPoint(0, 30)));
    popup->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2024, 3, 7));
    auto* select = popup->findChild<QPushButton*>();
    ASSERT_EQ(select->text(), QStringLiteral("✔ Select"));
    QTest::mouseClick(select, Qt::LeftButton);
    settle();
    EXPECT_EQ(entry.field->text(), QStringLiteral("2024-03-07"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Calendar, ClosingOtherwiseLeavesTheField) {
    ASSERT_NE(popup, nullptr);
    // Choosing a day in the calendar alone must not reach the field. Only confirming it does, so
    // closing the window leaves the old text.
    popup->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2024, 3, 7));
    popup->close();
    settle();
    EXPECT_EQ(entry.field->text(), QStringLiteral("2020-01-01"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Calendar, OpensOnTheFieldsDayAndEnterPicksADay) {
    ASSERT_NE(popup, nullptr);
    auto* calendar = popup->findChild<QCalendarWidget*>();
    EXPECT_EQ(calendar->yearShown(), 2020);
    EXPECT_EQ(calendar->monthShown(), 1);
    EXPECT_EQ(calendar->selectedDate(), QDate(2020, 1, 1));
    calendar->setSelectedDate(QDate(2020, 1, 15));
    // This is the name Qt gives to the day grid inside QCalendarWidget. Key presses have to go to
    // that inner view, since it handles Return and reports the day as chosen.
    auto* days = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    QTest::keyClick(days, Qt::Key_Return);
    settle();
    EXPECT_EQ(entry.field->text(), QStringLiteral("2020-01-15"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(CalendarOfAField, OpensOnTodayWithoutADateInTheField) {
    QWidget parent;
    auto* grid = new QGridLayout(&parent);
    // Month 13 makes the text no date, so the calendar has no day to start from and falls back to
    // the current month.
    DateEntry entry =
        make_date_entry(&parent, grid, {0, 0, Qt::AlignLeft, {}}, QStringLiteral("2024-13-01"));
    // The call returns while the popup is still open, so the test can inspect it without a timer.
    QDialog* popup = open_calendar(entry.field);
    auto* calendar = popup->findChild<QCalendarWidget*>();
    EXPECT_EQ(calendar->monthShown(), QDate::currentDate().month());
    popup->close();
    settle();
}

// ---------------------------------------------------------------- main window

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
        // missing folder.
        ASSERT_TRUE(dir.isValid());
        base = dir.path().toStdString();
        paths = settings::Paths::in(base);
    }
    void write_settings(const std::string& text) const {
        // The stream is a temporary that closes at the end of the statement. The file is complete
        // on disk before a window reads it.
        std::ofstream(base / "orvex_config.json") << text;
    }
    std::string session_path() const { return (base / "sessions" / "orvex_session").string(); }

    QTemporaryDir dir;
    fs::path base;
    settings::Paths paths;
};

TEST_F(MainWindow, OpensWithDefaultsReadyLinesAndFolders) {
    OrvexApp window(paths);
    settle();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("ORVEX · Gold Signal Backtester"));
    EXPECT_TRUE(window._api_e.at("api_id")->text().isEmpty());
    EXPECT_TRUE(window._api_e.at("api_hash")->text().isEmpty());
    EXPECT_TRUE(window._grp_entry->text().isEmpty());
    EXPECT_TRUE(window._date_from.field->text().isEmpty());
    EXPECT_EQ(window._tp_target_box->currentText(), QStringLiteral("10"));
    EXPECT_FALSE(window._is_running());
    EXPECT_EQ(window.btn_run->text(), QStringLiteral("START BACKTEST"));
    EXPECT_EQ(window.notebook->count(), 5);
    EXPECT_EQ(window.notebook->tabText(3), QStringLiteral(" 🎯  Strategy "));
    EXPECT_EQ(window.notebook->tabText(4), QStringLiteral(" 📈  Results "));
    // The log holds just the two ready lines, which also shows that no folder error was reported.
    EXPECT_EQ(window.terminal->log->toPlainText(),
              QStringLiteral("ORVEX Gold Signal Backtester ready.\n"
                             "  Enter API data and start backtest.\n"));
    EXPECT_TRUE(fs::is_directory(base / "sessions"));
    EXPECT_TRUE(fs::is_directory(base / "orvex_backtests"));
    EXPECT_FALSE(fs::exists(base / "orvex_config.json")) << "opening the window writes nothing";
}

TEST_F(MainWindow, FoldersThatCannotBeCreatedAreReported) {
    // A plain file with the folder's name makes creating the folder fail. The window must still
    // open and say so in the terminal.
    std::ofstream(base / "orvex_backtests") << "a file where the folder belongs";
    OrvexApp window(paths);
    settle();
    EXPECT_TRUE(window.terminal->log->toPlainText().contains(
        "Cannot create the folders 'sessions' and 'orvex_backtests'"));
}

TEST_F(MainWindow, FieldsShowTheSettingsAndTheHashIsMasked) {
    // date_to holds text that is no date. The window shows it as stored instead of dropping it, so
    // the user can correct it.
    write_settings(R"({"api_id": "12345", "api_hash": "abcdef", "group_id": "-100777",
                       "date_from": "2024-01-02", "date_to": "not a date", "tp_target": "7"})");
    OrvexApp window(paths);
    EXPECT_EQ(window._api_e.at("api_id")->displayText(), QStringLiteral("12345"));
    EXPECT_EQ(window._api_e.at("api_hash")->text(), QStringLiteral("abcdef"));
    // text() returns the real content, displayText() what is drawn: six letters become six U+25CF
    // characters.
    EXPECT_EQ(window._api_e.at("api_hash")->displayText(), QString(6, QChar(0x25CF)));
    EXPECT_EQ(window._grp_entry->text(), QStringLiteral("-100777"));
    EXPECT_EQ(window._date_from.field->text(), QStringLiteral("2024-01-02"));
    EXPECT_EQ(window._date_to.field->text(), QStringLiteral("not a date"));
    EXPECT_EQ(window._tp_target_box->currentText(), QStringLiteral("7"));

    QComboBox* box = window._tp_target_box;
    EXPECT_FALSE(box->isEditable()) << "the selector takes no typed text";
    ASSERT_EQ(box->count(), 10);
    EXPECT_EQ(box->itemText(0), QStringLiteral("1"));
    EXPECT_EQ(box->itemText(9), QStringLiteral("10"));
}

TEST_F(MainWindow, CollectedSettingsAreTrimmedWithFixedSessionAndOffset) {
    // The file brings a foreign session path, another offset and two keys, csv_path and extra,
    // that must not turn up in the collected record.
    write_settings(R"({"api_id": "1", "session_name": "/elsewhere/s", "tz_offset": "5",
                       "csv_path": "/x.csv", "extra": 1, "disclaimer_accepted": true})");
    OrvexApp window(paths);
    window._api_e.at("api_id")->setText(QStringLiteral("  12345\t"));
    window._api_e.at("api_hash")->setText(QStringLiteral(" 0123456789abcdef "));
    window._grp_entry->setText(QStringLiteral("  -100123  "));
    window._date_from.field->setText(QStringLiteral(" 2024-1-5 "));
    window._date_to.field->setText(QStringLiteral("2024-02-30"));
    // Entries start at "1", so index 2 selects "3".
    window._tp_target_box->setCurrentIndex(2);

    Config expected = Config::object();
    expected["api_id"] = "12345";
    expected["api_hash"] = "0123456789abcdef";
    expected["session_name"] = session_path();
    expected["group_id"] = "-100123";
    // A real date is rewritten in full form, so " 2024-1-5 " becomes "2024-01-05".
    expected["date_from"] = "2024-01-05";
    expected["date_to"] = "2024-02-30"; // no date: kept as typed, for the Start checks
    expected["tp_target"] = "3";
    expected["tz_offset"] = "0";
    // No field shows the acceptance. It is carried over from the stored settings, because losing
    // it on a save would bring the notices back at the next start.
    expected["disclaimer_accepted"] = true;
    // Comparing the whole dumps also catches surplus keys, which a check of single values would
    // miss.
    EXPECT_EQ(window._collect_cfg().dump(), expected.dump());

    // Saving the collected record keeps the acceptance for the next start.
    settings::save_config(paths, window._collect_cfg());
    EXPECT_TRUE(is_truthy(settings::load_config(paths)["disclaimer_accepted"]));
}

TEST_F(MainWindow, ClosingKeepsTheFieldsAndTheAcceptance) {
    write_settings(R"({"api_id": "1", "disclaimer_accepted": true})");
    {
        // The inner block ends the window's life before the settings are read back.
        OrvexApp window(paths);
        window.show();
        window._grp_entry->setText(QStringLiteral("-100555"));
        window._date_from.field->setText(QStringLiteral("2024-3-1"));
        window._date_to.field->setText(QStringLiteral("31.03.2024"));
        window.close();
    }
    const Config saved = settings::load_config(paths);
    EXPECT_EQ(saved["group_id"], "-100555");
    EXPECT_EQ(saved["date_from"], "2024-03-01");
    EXPECT_EQ(saved["date_to"], "31.03.2024") << "kept as typed, for the Start checks";
    EXPECT_TRUE(is_truthy(saved["disclaimer_accepted"]));
    OrvexApp again(paths);
    EXPECT_EQ(again._date_to.field->text(), QStringLiteral("31.03.2024"));
}

TEST_F(MainWindow, OpensWideEnoughForTradeAndSavedLines) {
    OrvexApp window(paths);
    window.resize(window.sizeHint());
    window.show();
    settle();
    const QFontMetrics fm(window.terminal->log->font());
    // The viewport is the area left for text, without frame and scroll bars. It has to hold 140
    // digits in the log's font.
    EXPECT_GE(window.terminal->log->viewport()->width(),
              fm.horizontalAdvance(QString(140, QLatin1Char('0'))));
}

TEST_F(MainWindow, AcceptanceIsCollectedOnlyWhenStored) {
    OrvexApp window(paths);
    // Without a settings file the key is left out altogether instead of being collected as false.
    EXPECT_FALSE(window._collect_cfg().contains("disclaimer_accepted"));
    EXPECT_FALSE(window._collect_cfg().contains("csv_path"));
}

TEST_F(MainWindow, WheelScrollsTheDataTabOnlyWhenOverIt) {
    OrvexApp window(paths);
    window.resize(700, 420);
    window.show();
    window.notebook->setCurrentIndex(2);
    // The other tabs make the notebook tall enough for the Data tab's content; make it taller.
    window._data_canvas->widget()->setMinimumHeight(3000);
    settle();
    QScrollBar* bar = window._data_canvas->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page must be taller than its view for this test";

    // Builds a wheel event that carries only an angle, where 120 is one notch and negative values
    // turn towards the user. sendEvent delivers it at once, so the bar can be read right after.
    auto wheel = [](QWidget* target, int delta) {
        QWheelEvent event(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    // One notch moves the page by a tenth of the visible height, and by at least one pixel.
    const int unit = std::max(1, window._data_canvas->viewport()->height() / 10);
    wheel(window._data_canvas->widget(), -120);
    EXPECT_EQ(bar->value(), unit) << "one notch towards the user scrolls one unit down";
    // The field is a child inside the page. Turning the wheel over it must scroll the page just
    // the same, here back to the top.
    wheel(window._date_from.field, 120);
    EXPECT_EQ(bar->value(), 0);
    // -60 is half a notch. Whole-number division makes it 0 steps, so the page stays put.
    wheel(window._data_canvas->viewport(), -60);
    EXPECT_EQ(bar->value(), 0) << "less than a notch truncates to nothing";

    wheel(window.terminal->log->viewport(), -240);
    EXPECT_EQ(bar->value(), 0) << "the terminal does not scroll the Data tab";
}

TEST_F(MainWindow, ExtraHeightGoesToTheNotebookAndTheTerminal) {
    OrvexApp window(paths);
    window.show();
    settle();
    // The order matters below: the first two entries may grow, those from index 2 on must keep
    // their height.
    auto heights = [&] {
        return std::vector<int>{window.notebook->height(), window.terminal->height(),
                                window.btn_run->height(), window.progress->height(),
                                window.guide_link->height()};
    };
    const std::vector<int> before = heights();
    window.resize(window.width() + 100, window.height() + 300);
    settle();
    const std::vector<int> after = heights();
    EXPECT_GT(after[0], before[0]);
    EXPECT_GT(after[1], before[1]);
    // The two growing parts share the added 300 pixels completely, so none of it turns into empty
    // space elsewhere.
    EXPECT_EQ(after[0] - before[0] + after[1] - before[1], 300);
    EXPECT_EQ(std::vector<int>(after.begin() + 2, after.end()),
              std::vector<int>(before.begin() + 2, before.end()));
    EXPECT_EQ(window.progress->height(), 3);
}

// Whole text lines the terminal shows without scrolling.
int visible_lines(QPlainTextEdit* log) {
    // This writes into the log, so a second call adds 40 more lines. The result doesn't depend on
    // how many there are.
    for (int i = 0; i < 40; ++i) {
        log->appendPlainText(QStringLiteral("line"));
    }
    const qreal line = log->document()->firstBlock().layout()->boundingRect().height();
    const int margin = static_cast<int>(2 * log->document()->documentMargin());
    // The document margin counts at the top and at the bottom. With a viewport of 308 pixels, a
    // margin of 4 and lines of 15 pixels this gives (308 - 8) / 15 = 20. A partly visible line is
    // cut off by the cast.
    return static_cast<int>((log->viewport()->height() - margin) / line);
}

TEST_F(MainWindow, TerminalOpensTwentyLinesHighAndKeepsEightAtTheSmallestSize) {
    OrvexApp window(paths);
    window.resize(window.sizeHint());
    window.show();
    settle();
    EXPECT_GE(visible_lines(window.terminal->log), 20);
    // The smallest size the layout allows is the hard case: even there the terminal must not
    // shrink below eight lines.
    window.resize(window.minimumSizeHint());
    settle();
    EXPECT_GE(visible_lines(window.terminal->log), 8);
}

TEST_F(MainWindow, ButtonsCallReplaceableHandlers) {
    OrvexApp window(paths);
    settle();
    // Before a handler is set, the button writes a message to the terminal instead of failing.
    QTest::mouseClick(window.btn_run, Qt::LeftButton);
    settle();
    EXPECT_TRUE(window.terminal->log->toPlainText().contains("not available"));

    int starts = 0;
    int listings = 0;
    // The handlers are assigned after the window was built, so a click has to look up the current
    // one rather than a copy taken earlier.
    window.start_handler = [&] { ++starts; };
    window.list_groups_handler = [&] { ++listings; };
    QTest::mouseClick(window.btn_run, Qt::LeftButton);
    QTest::mouseClick(window.btn_groups, Qt::LeftButton);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(listings, 1);
    EXPECT_EQ(window.btn_groups->text(), QStringLiteral("Show all groups"));
}

TEST_F(MainWindow, AskTextFromAWorkerWaitsForTheAnswer) {
    OrvexApp window(paths);
    window.show();
    struct Case {
        bool secret;
        bool accept;
        std::string expected;
    };
    // Each row holds whether the input is masked, whether the dialog is accepted, and the expected
    // answer. A cancelled dialog gives an empty string, although text had been filled in.
    const Case cases[] = {{false, true, "+49123"}, {true, true, "+49123"}, {false, false, ""}};
    for (const auto& c : cases) {
        // "unset" differs from each expected answer, including the empty one, so a call that
        // returned nothing new would be noticed.
        std::string answer = "unset";
        // Set by the worker and polled by this thread, hence atomic. answer needs no such care, as
        // it is read only after join().
        std::atomic<bool> done{false};
        QString title, label, shown;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        // The prompt runs a nested event loop, so it is answered from a timer inside it.
        QTimer answerer;
        answerer.setInterval(10);
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            // The timer keeps firing until the dialog is up. Ticks that come before it, or after
            // it has closed, find no input dialog and do nothing.
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            title = dialog->windowTitle();
            label = dialog->labelText();
            echo = dialog->textEchoMode();
            dialog->setTextValue(QStringLiteral("+49123"));
            shown = dialog->findChild<QLineEdit*>()->displayText();
            c.accept ? dialog->accept() : dialog->reject();
        });
        answerer.start();
        std::thread worker([&] {
            // Blocks the worker until the user has answered. The dialog itself belongs to the GUI
            // thread, so that thread has to keep handling events meanwhile.
            answer = window.ask_text("ORVEX Login", "Phone number (+ ...):", c.secret);
            done = true;
        });
        // Keeps the event loop turning so that the prompt can open and the timer can fire, for at
        // most 500 waits of 10 ms, about five seconds.
        for (int i = 0; i < 500 && !done; ++i) {
            QTest::qWait(10);
        }
        answerer.stop();
        worker.join();
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(title, QStringLiteral("ORVEX Login"));
        EXPECT_EQ(label, QStringLiteral("Phone number (+ ...):"));
        EXPECT_EQ(echo, c.secret ? QLineEdit::Password : QLineEdit::Normal);
        EXPECT_EQ(shown, c.secret ? QStringLiteral("******") : QStringLiteral("+49123"));
    }
}

// ---------------------------------------------------------------- notices

TEST(Disclaimer, ContinueIsEnabledOnlyWithBothStatementsTicked) {
    DisclaimerDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ORVEX · Important Legal Notices"));
    EXPECT_FALSE(dialog.btn_continue->isEnabled());
    // Each row holds both ticks and whether CONTINUE is enabled. The last row takes a tick away
    // again, so the button must also go back to disabled, and it leaves only the first statement
    // ticked for the next step.
    const bool states[][3] = {
        {true, false, false}, {false, true, false}, {true, true, true}, {true, false, false}};
    for (const auto& s : states) {
        dialog.statement_1->setChecked(s[0]);
        dialog.statement_2->setChecked(s[1]);
        EXPECT_EQ(dialog.btn_continue->isEnabled(), s[2]);
        EXPECT_EQ(dialog.btn_continue->styleSheet().contains("#c8a84b"), s[2]);
    }
    // Called directly because a disabled button ignores clicks. The handler must check the ticks
    // itself.
    dialog._on_accept();
    EXPECT_FALSE(dialog.is_accepted()) << "CONTINUE does nothing with one statement ticked";
    dialog.statement_2->setChecked(true);
    QTest::mouseClick(dialog.btn_continue, Qt::LeftButton);
    EXPECT_TRUE(dialog.is_accepted());
    EXPECT_FALSE(dialog.isVisible());
}

TEST(Disclaimer, IsCentredFixedAndItsNoticeReadOnly) {
    DisclaimerDialog dialog;
    const QRect screen = dialog.screen()->geometry();
    EXPECT_EQ(dialog.size(), QSize(640, 640));
    // Equal minimum and maximum sizes are what keeps the user from resizing the dialog.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    // The screen's own origin is added because it needn't be (0, 0) with several screens. On a
    // 1920 × 1080 screen at the origin, the corner lies at (640, 220).
    EXPECT_EQ(dialog.pos(), QPoint(screen.x() + (screen.width() - 640) / 2,
                                   screen.y() + (screen.height() - 640) / 2));

    const QString before = dialog.notice->toPlainText();
    EXPECT_TRUE(before.startsWith("NO INVESTMENT ADVICE\n" + QString(41, QChar(0x2500)) + "\n"));
    EXPECT_TRUE(before.contains(QString(42, QChar(0x2500)) + "\nLIMITATION OF LIABILITY\n" +
                                QString(42, QChar(0x2500))));
    QTest::keyClicks(dialog.notice, QStringLiteral("typed"));
    EXPECT_EQ(dialog.notice->toPlainText(), before);
    // Read-only must not mean inert: the text can still be selected, for instance to copy it.
    dialog.notice->selectAll();
    EXPECT_FALSE(dialog.notice->textCursor().selectedText().isEmpty());
}

class StartUp : public MainWindow {
protected:
    // Runs accept_notices while `act` handles the dialog it shows.
    bool run(Config& cfg, std::function<void(DisclaimerDialog*)> act) {
        shown = false;
        // accept_notices blocks while its dialog is open, so the handler is queued beforehand and
        // runs inside the dialog's event loop. If no dialog is shown, the timer fires in settle()
        // below, finds none and leaves shown false. That call also makes sure the captured
        // references are still alive when it fires.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<DisclaimerDialog*>(QApplication::activeModalWidget());
            if (dialog != nullptr) {
                shown = true;
                act(dialog);
            }
        });
        const bool accepted = accept_notices(paths, cfg);
        settle();
        return accepted;
    }
    bool shown = false;
};

TEST_F(StartUp, ClosingTheNoticesDeclinesAndWritesNothing) {
    Config cfg = settings::load_config(paths);
    EXPECT_FALSE(run(cfg, [](DisclaimerDialog* d) { d->close(); }));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(fs::exists(base / "orvex_config.json"));

    write_settings(R"({"disclaimer_accepted": false, "api_id": "1"})");
    cfg = settings::load_config(paths);
    EXPECT_FALSE(run(cfg, [](DisclaimerDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }));
    std::ifstream in(base / "orvex_config.json");
    // The file must match character for character. Even writing back the same values could change
    // the spacing and would show here.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              R"({"disclaimer_accepted": false, "api_id": "1"})");
}

TEST_F(StartUp, AcceptingStoresTheFlagAndTheNextStartSkipsTheNotices) {
    Config cfg = settings::load_config(paths);
    EXPECT_TRUE(run(cfg, [](DisclaimerDialog* d) {
        d->statement_1->setChecked(true);
        d->statement_2->setChecked(true);
        QTest::mouseClick(d->btn_continue, Qt::LeftButton);
    }));
    EXPECT_TRUE(shown);
    Config stored = settings::load_config(paths);
    EXPECT_EQ(stored["disclaimer_accepted"], true);
    EXPECT_EQ(stored["csv_path"], "");

    // The action would decline if a dialog appeared. Getting true while shown stays false proves
    // that the stored flag alone was enough.
    EXPECT_TRUE(run(stored, [](DisclaimerDialog* d) { d->close(); }));
    EXPECT_FALSE(shown);
}

TEST(StartUpFlag, OnlyValuesThatCountAsSetSkipTheNotices) {
    struct Case {
        const char* json;
        bool truthy;
    };
    // Numbers count as set unless zero, and strings, arrays and objects unless empty. "[0]" is set
    // because it has an element, whatever that element is.
    const Case cases[] = {
        {"true", true},       {"1", true},      {"2.5", true}, {R"("yes")", true}, {"[0]", true},
        {R"({"a":1})", true}, {"false", false}, {"0", false},  {"0.0", false},     {R"("")", false},
        {"null", false},      {"[]", false},    {"{}", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_truthy(Config::parse(c.json)), c.truthy) << c.json;
    }
}

namespace results_tab {

using namespace std::chrono;

engine::TradeResult trade(year_month_day closed, engine::Outcome outcome, double pnl,
                          signal::Direction direction = signal::Direction::Buy) {
    engine::TradeResult t;
    t.direction = direction;
    t.result = outcome;
    t.pnl_pts = pnl;
    // The closing candle decides a trade's place in time. The message comes three hours earlier on
    // the same day, so both fall in the same month.
    t.hit_candle = sys_days(closed) + hours(12);
    t.msg_time = sys_days(closed) + hours(9);
    return t;
}

// Trades over the turn of a year with an empty December, listed out of close order.
run::RunResults two_years() {
    using engine::Outcome;
    run::RunResults r;
    // In close order the decided trades are +8, -5, -6 and +12, two wins and two losses with a sum
    // of 9. The path falls from its peak of 8 to -3, hence the drawdown of -11. The ambiguous
    // trade is counted apart from the total of 4.
    r.results = {
        trade(2024y / January / 10, Outcome::Win, 12.0),
        trade(2023y / November / 3, Outcome::Win, 8.0),
        trade(2023y / November / 20, Outcome::Loss, -5.0, signal::Direction::Sell),
        trade(2023y / November / 21, Outcome::Ambiguous, 0.0),
        trade(2024y / January / 4, Outcome::Loss, -6.0),
    };
    r.stats.total = 4;
    r.stats.wins = 2;
    r.stats.losses = 2;
    r.stats.ambiguous = 1;
    r.stats.winrate = 0.5;
    r.stats.total_pts = 9.0;
    r.stats.max_drawdown_pts = -11.0;
    r.workbook = "/home/trader/orvex_backtests/orvex_G_TP2_all_today.xlsx";
    return r;
}

QStringList column(const QTableWidget* table, int col) {
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row) {
        // Every cell of the column must hold an item, since item() returns null for an unset cell.
        out << table->item(row, col)->text();
    }
    return out;
}

// Copies into a std::vector so that a series can be compared with a plain list of points.
std::vector<QPointF> points(const QLineSeries* series) {
    const QList<QPointF> list = series->points();
    return {list.begin(), list.end()};
}

TEST(ResultsView, EmptyBeforeTheFirstRunWithAHint) {
    ResultsView view;
    EXPECT_EQ(view.pages->currentWidget(), view.hint);
    EXPECT_TRUE(view.hint->text().startsWith(QStringLiteral("No results yet.")));
    EXPECT_FALSE(view.btn_open_workbook->isEnabled());
    EXPECT_FALSE(view.btn_open_folder->isEnabled());
    EXPECT_EQ(view.equity_series->count(), 0);
    EXPECT_EQ(view.monthly->rowCount(), 0);
}

TEST(ResultsView, DrawsTheEquityPathAndTheMonthlyTable) {
    ResultsView view;
    const run::RunResults results = two_years();
    view.show_results(results);
    EXPECT_EQ(view.pages->currentIndex(), 1);

    // In close order: +8, -5, -6, +12; the ambiguous trade stays off the path.
    EXPECT_EQ(points(view.equity_series), (std::vector<QPointF>{{1, 8}, {2, 3}, {3, -3}, {4, 9}}));
    EXPECT_EQ(points(view.drawdown_series),
              (std::vector<QPointF>{{1, 0}, {2, -5}, {3, -11}, {4, 0}}));
    // The lower edge of the shaded area is the zero line, for which the first and last trade
    // number suffice.
    EXPECT_EQ(points(view.drawdown_area->lowerSeries()), (std::vector<QPointF>{{1, 0}, {4, 0}}));
    const auto* equity_y =
        qobject_cast<QValueAxis*>(view.equity_chart->chart()->axes(Qt::Vertical).front());
    // The path runs from -3 to 9. The axis reaches out to -5 and 10, so its ends fall on round
    // values.
    EXPECT_EQ(equity_y->min(), -5.0);
    EXPECT_EQ(equity_y->max(), 10.0);
    EXPECT_EQ(equity_y->labelFormat(), QStringLiteral("%.0f"));

    // Empty December keeps its row, so the months run without a gap. A total for each year follows
    // because the trades span two, and the overall total comes last.
    EXPECT_EQ(column(view.monthly, 0),
              (QStringList{"2023-11", "2023-12", "2024-01", "2023 total", "2024 total", "Total"}));
    EXPECT_EQ(column(view.monthly, 1), (QStringList{"2", "0", "2", "2", "2", "4"}));
    // November is 8 - 5 = +3 and January 12 - 6 = +6. The ambiguous trade in November changes
    // neither the sum nor the count of 2 above.
    EXPECT_EQ(column(view.monthly, 3),
              (QStringList{"+3.00", "+0.00", "+6.00", "+3.00", "+6.00", "+9.00"}));
    EXPECT_EQ(view.monthly->item(1, 4)->text(), QStringLiteral("--")) << "no profit factor";
    EXPECT_EQ(view.monthly->item(1, 0)->foreground().color(), QColor("#555555"))
        << "an empty month is muted";
    EXPECT_EQ(view.monthly->item(2, 3)->foreground().color(), QColor("#27ae60"));
    EXPECT_EQ(view.monthly->item(0, 7)->text(), QStringLiteral("1")) << "ambiguous count";
    EXPECT_EQ(view.monthly->item(0, 11)->text(), QStringLiteral("-5.00")) << "SELL net";

    EXPECT_TRUE(view.caption->text().endsWith(QStringLiteral("orvex_G_TP2_all_today.xlsx")));
    EXPECT_TRUE(view.summary->text().startsWith(QStringLiteral("4 trades (+1 ambi)")))
        << view.summary->text().toStdString();
}

TEST(ResultsView, ANewRunReplacesTheLastOne) {
    ResultsView view;
    view.show_results(two_years());
    run::RunResults one;
    // A single small win tests the edges: one point on the path, no loss to divide by, no drawdown
    // and no workbook path.
    one.results = {trade(2024y / May / 2, engine::Outcome::Win, 0.4)};
    view.show_results(one);
    EXPECT_EQ(view.equity_series->count(), 1);
    const auto* equity_y =
        qobject_cast<QValueAxis*>(view.equity_chart->chart()->axes(Qt::Vertical).front());
    EXPECT_EQ(equity_y->min(), 0.0) << "the range holds zero";
    EXPECT_DOUBLE_EQ(equity_y->max(), 0.4);
    EXPECT_EQ(equity_y->labelFormat(), QStringLiteral("%.1f")) << "ticks every 0.1";
    const auto* drawdown_y =
        qobject_cast<QValueAxis*>(view.drawdown_chart->chart()->axes(Qt::Vertical).front());
    // With no drawdown all values are 0, and an axis from 0 to 0 would have no height to draw in.
    EXPECT_EQ(drawdown_y->min(), -1.0) << "no drawdown still gets a unit of height";
    EXPECT_EQ(drawdown_y->max(), 0.0);
    EXPECT_EQ(column(view.monthly, 0), (QStringList{"2024-05", "Total"}))
        << "one year: its total row would repeat the overall one";
    // A win without a loss gives an infinite profit factor, unlike the "--" of a month without
    // trades.
    EXPECT_EQ(view.monthly->item(0, 4)->text(), QStringLiteral("\u221e"));
    EXPECT_FALSE(view.btn_open_workbook->isEnabled()) << "this run's workbook was not saved";
    EXPECT_TRUE(view.caption->text().endsWith(QStringLiteral("workbook not saved")));

    run::RunResults undecided;
    // An ambiguous trade alone leaves nothing to draw, so the view returns to the hint with
    // another text. The earlier run's charts must not stay in sight.
    undecided.results = {trade(2024y / May / 2, engine::Outcome::Ambiguous, 0.0)};
    undecided.workbook = "/tmp/x.xlsx";
    view.show_results(undecided);
    EXPECT_EQ(view.pages->currentWidget(), view.hint);
    EXPECT_EQ(view.hint->text(), QStringLiteral("No decided trades in the last run."));
    EXPECT_TRUE(view.btn_open_workbook->isEnabled()) << "the workbook still has its sheets";
}

TEST(ResultsView, ButtonsOpenTheWorkbookAndItsFolder) {
    ResultsView view;
    std::vector<QUrl> opened;
    // Stands in for the desktop's opener, so the test records the addresses and starts no other
    // program. The workbook therefore needn't exist on disk.
    view.open_url = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    view.show_results(two_years());
    view.btn_open_workbook->click();
    view.btn_open_folder->click();
    // The second address is the folder part of the workbook's path. Both are local file addresses,
    // in the order of the clicks.
    EXPECT_EQ(opened,
              (std::vector<QUrl>{QUrl(QStringLiteral("file:///home/trader/orvex_backtests/"
                                                     "orvex_G_TP2_all_today.xlsx")),
                                 QUrl(QStringLiteral("file:///home/trader/orvex_backtests"))}));
}

} // namespace results_tab

} // namespace
} // namespace orvex::app
