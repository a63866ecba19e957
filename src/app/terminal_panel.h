#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;

namespace orvex::app {

// One terminal line: its text (without the final line break) and its tag, possibly empty.
using LogLine = std::pair<std::string, std::string>;

// The read-only text area of the terminal: no wrapping, both scrollbars.
class LogView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);
    // 100 characters wide and 20 lines high.
    QSize sizeHint() const override;
    // Eight lines stay visible however small the window gets.
    QSize minimumSizeHint() const override;

    // The width that shows lines of that many characters whole.
    int width_for_chars(int chars) const;

private:
    int height_for_lines(int lines) const;
};

// The "TERMINAL" panel: caption, the colour-tagged log and the Ctrl+F search bar.
class TerminalPanel : public QWidget {
    Q_OBJECT
public:
    explicit TerminalPanel(QWidget* parent = nullptr);

    // Appends one line with a tag ("win", "loss", "header", "dim", "info", "warn", "ambi" or
    // empty). Callable from any thread: queues one task on the GUI thread and returns.
    void _log(std::string msg, std::string tag = {});
    // Appends several lines in one queued task with one scroll. Callable from any thread.
    void _log_batch(std::vector<LogLine> lines);
    // Writes a progress line: it takes the place of the previous one as long as no other line
    // came after that. Callable from any thread.
    void log_progress(std::string msg, std::string tag = {});
    // Removes the whole content; GUI thread only.
    void clear_log();

    // The log's menu: the text area's own entries, then "Save log…" and "Clear".
    QMenu* make_log_menu(QWidget* parent);
    // Writes the log's text to path; false when the file cannot be written.
    bool save_log(const QString& path) const;
    // Asks where to save the log; empty when the user cancels. A test replaces it.
    std::function<QString()> choose_log_file;

    // Opens the search bar, or focuses its field and selects its text when it is open.
    void _open_log_search();
    void do_search();
    void jump_to(int i);
    void next_match();
    void prev_match();
    void close_search();

    QLabel* caption = nullptr;
    QWidget* log_frame = nullptr;
    LogView* log = nullptr;

    QPointer<QWidget> _search_bar;
    QLineEdit* _search_entry = nullptr;
    QLabel* search_result = nullptr;
    // Start positions (document character positions) of the matches, in text order.
    std::vector<int> _search_matches;
    int _search_idx = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void append_lines(const std::vector<LogLine>& lines);
    void show_highlights(int current);

    int search_len_ = 0;
    // The last line is a progress line, to be replaced by the next one.
    bool progress_last_ = false;
};

} // namespace orvex::app
