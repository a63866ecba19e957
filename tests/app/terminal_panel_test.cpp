/*
 * Exercises the terminal panel: writing tagged lines from several threads, progress lines that
 * replace each other, the search bar, and the log's menu. Writes are queued and applied on the GUI
 * thread, so the tests call settle before they look at the text. Search tests open the bar first,
 * because the entry they type into belongs to it, and then compare match positions, the counter
 * label and the highlights. Positions count characters from the start of the document, with one
 * for each line break.
 */
#include "app/terminal_panel.h"
#include "app/widget_test_support.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace orvex::app {
namespace {

using testing::settle;

// Written lines end with a break, so a log of one line "a" gives two entries, "a" and an empty
// one.
QStringList lines_of(const QPlainTextEdit* log) {
    QStringList lines = log->toPlainText().split(QLatin1Char('\n'));
    return lines;
}

class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed size makes scrolling predictable: a hundred lines are higher than the panel, and
        // 400 characters are wider.
        panel.resize(600, 300);
        panel.show();
        // Key presses and focus need an active window.
        QApplication::setActiveWindow(&panel);
    }
    void fill(const std::vector<LogLine>& lines) {
        panel._log_batch(lines);
        settle();
    }
    // Needs an open search bar, since _open_log_search creates the entry.
    void type(const QString& text) {
        QTest::keyClicks(panel._search_entry, text);
        settle();
    }
    QString result() const { return panel.search_result->text(); }
    // Start of the current-match highlight (the last extra selection).
    int current_start() const {
        auto sels = panel.log->extraSelections();
        // Returns -1 when nothing is highlighted, which cannot be mistaken for a match at position
        // 0.
        return sels.isEmpty() ? -1 : sels.last().cursor.selectionStart();
    }

    TerminalPanel panel;
};

// Lines of different threads may mix freely. What must hold is the order within one thread and
// that a batch is not split.
TEST_F(Terminal, WritesFromSeveralThreadsKeepTheirOrder) {
    constexpr int THREADS = 4;
    constexpr int LINES = 150;
    std::vector<std::thread> workers;
    for (int t = 0; t < THREADS; ++t) {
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
    // The GUI thread has not run its event loop yet, so the queued writes cannot have reached the
    // log.
    EXPECT_TRUE(panel.log->toPlainText().isEmpty()) << "writes are applied on the GUI thread";
    settle();

    const QStringList lines = lines_of(panel.log);
    // 4 threads with 150 single lines and 50 batched ones make 800, and the final break adds an
    // empty entry.
    ASSERT_EQ(lines.size(), THREADS * (LINES + 50) + 1);
    EXPECT_EQ(lines.last(), QString());
    // The number each thread's next single line must have.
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
            // Together with the loop's own step this passes over the 50 lines just checked.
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
        // Stops at a wrong line, since the blocks after it would be compared with the wrong cases.
        ASSERT_EQ(block.text(), QStringLiteral("line %1").arg(QLatin1String(c.tag)));
        const QTextCharFormat fmt = block.begin().fragment().charFormat();
        EXPECT_EQ(fmt.foreground().color(), QColor(QLatin1String(c.colour))) << c.tag;
        EXPECT_EQ(fmt.fontWeight() == QFont::Bold, std::string(c.tag) == "header") << c.tag;
        block = block.next();
    }
    EXPECT_EQ(block.text(), QStringLiteral("plain"));
    // An untagged line carries no colour of its own and so takes the widget's default.
    EXPECT_FALSE(block.begin().fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));
}

TEST_F(Terminal, LineBreaksInsideATextMakeSeveralLinesWithTheSameTag) {
    std::thread worker([this] { panel._log("\nSTAGE 1", "header"); });
    // Joined before the next write, so the order of the two is certain. The write from the GUI
    // thread must not overtake the one the worker queued.
    worker.join();
    panel._log("one\ntwo\nthree", "ambi");
    settle();

    EXPECT_EQ(panel.log->toPlainText(), QStringLiteral("\nSTAGE 1\none\ntwo\nthree\n"));
    // The leading break makes block 0 empty, so the heading is block 1 and the three following
    // lines are blocks 2 to 4.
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
    panel.log_progress("  1 of 3", "dim");
    panel.log_progress("  2 of 3", "dim");
    settle();
    EXPECT_EQ(lines_of(panel.log), QStringList({"start", "  2 of 3", ""}));
    // Another line keeps the last progress; the next progress line starts anew.
    panel._log("next");
    // The line before is now an ordinary one and must not be overwritten, so this starts a new
    // progress line, which the next call replaces.
    panel.log_progress("  1 of 2", "dim");
    panel.log_progress("  2 of 2", "dim");
    settle();
    EXPECT_EQ(lines_of(panel.log), QStringList({"start", "  2 of 3", "next", "  2 of 2", ""}));
    // Clearing must also forget the progress line, or the next one would replace text that is
    // gone.
    panel.clear_log();
    panel.log_progress("  alone", "dim");
    settle();
    EXPECT_EQ(lines_of(panel.log), QStringList({"  alone", ""}));
}

TEST_F(Terminal, LongLinesScrollSidewaysAndEveryWriteShowsTheEnd) {
    std::vector<LogLine> lines;
    for (int n = 0; n < 100; ++n) {
        lines.emplace_back(std::string(n == 0 ? 400 : 10, 'x'), "");
    }
    fill(lines);
    // 100 lines and the empty block after the last break; the long first line remains one block.
    EXPECT_EQ(panel.log->document()->blockCount(), 101) << "no wrapping";
    EXPECT_GT(panel.log->horizontalScrollBar()->maximum(), 0);

    QScrollBar* bar = panel.log->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    // Even a reader who has scrolled to the top is taken back to the end by the next write.
    bar->setValue(0);
    panel._log("more");
    settle();
    EXPECT_EQ(bar->value(), bar->maximum());
    // Without this the check above would also pass for a log too short to scroll, where both
    // values are 0.
    EXPECT_GT(bar->value(), 0);
}

TEST_F(Terminal, ClearingRemovesEverything) {
    fill({{"a", "win"}, {"b", ""}});
    panel.clear_log();
    // No settle here: clearing from the GUI thread works at once.
    EXPECT_TRUE(panel.log->toPlainText().isEmpty());
}

TEST_F(Terminal, SearchIgnoresCaseAndCountsMatchesWithoutOverlap) {
    struct Case {
        std::vector<LogLine> lines;
        QString query;
        std::vector<int> starts;
        QString label;
    };
    // In the first case "[WIN ]" fills positions 0 to 5 and the break is 6, so the matches start
    // at 1 and 7. "aa" in "aaaa" is found at 0 and 2 but not at 1, as a search goes on after the
    // end of a match. The dot in "a.c" is a plain character, so "abc" does not match.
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
        // The bar stays open from case to case, so the last query has to be removed.
        panel._search_entry->clear();
        type(c.query);
        EXPECT_EQ(panel._search_matches, c.starts) << c.query.toStdString();
        EXPECT_EQ(result(), c.label) << c.query.toStdString();
        const auto sels = panel.log->extraSelections();
        if (c.starts.empty()) {
            EXPECT_TRUE(sels.isEmpty());
        } else {
            // Each match has one highlight, and the current match has a second one in its own
            // colour, placed last so that it is drawn on top.
            ASSERT_EQ(sels.size(), qsizetype(c.starts.size()) + 1);
            EXPECT_EQ(sels.last().cursor.selectedText().size(), c.query.size());
            EXPECT_EQ(sels.last().format.background().color(), QColor("#c8a84b"));
            EXPECT_EQ(sels.first().format.background().color(), QColor("#5b8cdb"));
        }
    }
}

TEST_F(Terminal, ReturnAndShiftReturnWrapAround) {
    // With four letters and a break to a line, the matches start at 0, 5 and 10.
    fill({{"gold", ""}, {"GOLD", ""}, {"Gold", ""}});
    panel._open_log_search();
    type("gold");
    EXPECT_EQ(result(), "1 / 3");
    EXPECT_EQ(current_start(), 0);

    QTest::keyClick(panel._search_entry, Qt::Key_Return);
    EXPECT_EQ(result(), "2 / 3");
    EXPECT_EQ(current_start(), 5);
    // Two more steps lead from the second match to the third and on to the first.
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
    QTest::keyClick(panel._search_entry, Qt::Key_Backspace);
    settle();
    // An empty query gives an empty label, unlike a query without a match, which gives "0 / 0".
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
    settle();
    EXPECT_TRUE(panel.log->extraSelections().isEmpty());
    // The bar is destroyed and not just hidden, so code that uses the bar or its entry must first
    // see whether the bar exists.
    EXPECT_TRUE(panel._search_bar.isNull());
    EXPECT_TRUE(panel.findChildren<QWidget*>(QStringLiteral("search_bar")).isEmpty());

    panel._open_log_search();
    EXPECT_TRUE(panel._search_entry->text().isEmpty()) << "a new bar starts empty";
}

TEST_F(Terminal, CloseButtonClosesTheBar) {
    panel._open_log_search();
    auto* close = panel._search_bar->findChild<QPushButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("✕"));
    QTest::mouseClick(close, Qt::LeftButton);
    settle();
    EXPECT_TRUE(panel._search_bar.isNull());
}

TEST_F(Terminal, CtrlFTwiceGivesOneBarWithItsTextSelected) {
    // Waits for the window system, because the shortcut and the focus check below depend on an
    // active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    QTest::keyClick(panel.log, Qt::Key_F, Qt::ControlModifier);
    settle();
    ASSERT_FALSE(panel._search_bar.isNull());
    type("abc");
    // With Shift held as well, the shortcut still works and reuses the open bar.
    QTest::keyClick(panel.log, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(panel.findChildren<QWidget*>(QStringLiteral("search_bar")).size(), 1);
    // The old query stays but is selected, so that typing replaces it.
    EXPECT_EQ(panel._search_entry->selectedText(), QStringLiteral("abc"));
    EXPECT_TRUE(panel._search_entry->hasFocus());

    auto* layout = panel.layout();
    EXPECT_EQ(layout->indexOf(panel._search_bar), 1) << "between the caption and the log";
}

} // namespace
} // namespace orvex::app

namespace orvex::app {
namespace {

// The search bar speaks English and its field is framed so that it shows on the black log;
// Esc in the field is its own, before any window shortcut.
TEST_F(Terminal, SearchBarIsEnglishWithAVisibleFieldAndKeepsItsEsc) {
    panel._open_log_search();
    settle();
    const auto* label = panel.findChild<QLabel*>(QStringLiteral("search_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Find:"));
    EXPECT_TRUE(panel._search_entry->styleSheet().contains(QStringLiteral("border: 1px solid")));
    EXPECT_FALSE(panel._search_entry->toolTip().isEmpty());
    // Qt sends this event before it looks for a matching shortcut. Accepting it makes the key
    // arrive in the field as an ordinary key press, so a window shortcut on Esc does not take it.
    QKeyEvent override_esc(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    // Cleared by hand, so that only the field can have set the flag tested below.
    override_esc.ignore();
    QApplication::sendEvent(panel._search_entry, &override_esc);
    EXPECT_TRUE(override_esc.isAccepted());
}

TEST_F(Terminal, MenuSavesTheLogAndClearsIt) {
    fill({{"first line", "header"}, {"  second", "dim"}});
    const QString file = QDir::temp().filePath(
        QStringLiteral("orvex_log_test_%1.txt").arg(QCoreApplication::applicationPid()));
    // Stands in for the file dialog, which would block the test. It refers to the local file name
    // and so must not be called after this test.
    panel.choose_log_file = [&] { return file; };
    QMenu* menu = panel.make_log_menu(&panel);
    auto* save = menu->findChild<QAction*>(QStringLiteral("save_log"));
    auto* clear = menu->findChild<QAction*>(QStringLiteral("clear_log"));
    ASSERT_NE(save, nullptr);
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(save->text(), QStringLiteral("Save log\u2026"));
    save->trigger();
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file holds the plain text with its breaks and indents, but nothing of the tags.
    EXPECT_EQ(QString::fromUtf8(written.readAll()), QStringLiteral("first line\n  second\n"));
    // Closes the file before deleting it.
    written.remove();
    clear->trigger();
    EXPECT_TRUE(panel.log->toPlainText().isEmpty());
    delete menu;
    // A new menu is built, because whether saving is possible is to be seen in a menu made while
    // the log is empty.
    QMenu* empty = panel.make_log_menu(&panel);
    EXPECT_FALSE(empty->findChild<QAction*>(QStringLiteral("save_log"))->isEnabled())
        << "nothing to save";
    delete empty;
}

} // namespace
} // namespace orvex::app
