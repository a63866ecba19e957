/*
 * Shows a coloured, read-only log with a search bar that exists only while it is open. Lines from
 * _log, _log_batch and log_progress are posted to the panel's thread and written there, so a
 * worker thread may call them without touching the widgets. The search stores matches as character
 * positions in the log's document; moving between matches uses those positions, and clearing the
 * log or starting a new search discards them. A null _search_bar means that the search is closed,
 * and the pointers to its field and result label are reset with it.
 */
#include "app/terminal_panel.h"

#include "app/style.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace orvex::app {

namespace {

// An unknown or empty tag yields a default format, so the text keeps the view's own colour from
// its style sheet. Only "header" also changes the weight.
QTextCharFormat tag_format(const std::string& tag) {
    struct TagColour {
        const char* tag;
        const char* colour;
    };
    static constexpr TagColour TAGS[] = {
        {"win", "#27ae60"},  {"loss", "#c0392b"}, {"header", "#c8a84b"}, {"dim", "#555555"},
        {"info", "#8ecae6"}, {"warn", "#e9c46a"}, {"ambi", "#5b8cdb"},   {"be", "#b48ead"},
    };
    QTextCharFormat fmt;
    for (const auto& t : TAGS) {
        if (tag == t.tag) {
            fmt.setForeground(QColor(QString::fromLatin1(t.colour)));
            if (tag == "header") {
                fmt.setFontWeight(QFont::Bold);
            }
        }
    }
    return fmt;
}

// Builds a coloured overlay without changing the document. characterCount() includes the final
// paragraph separator, so the last valid position is one less: for "abc" it is 3, and start 2 with
// length 5 is cut to 2..3. A start past the end gives an empty selection.
QTextEdit::ExtraSelection highlight(QTextDocument* doc, int start, int length,
                                    const char* background) {
    QTextEdit::ExtraSelection sel;
    int end = std::min(start + length, doc->characterCount() - 1);
    sel.cursor = QTextCursor(doc);
    sel.cursor.setPosition(std::min(start, end));
    sel.cursor.setPosition(end, QTextCursor::KeepAnchor);
    sel.format.setBackground(QColor(QString::fromLatin1(background)));
    sel.format.setForeground(QColor(0, 0, 0));
    return sel;
}

} // namespace

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("log"));
    setReadOnly(true);
    // setReadOnly sets the interaction flags itself, so this call must follow it for selection by
    // keyboard to work.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Both bars are always shown, so the size calculations below can count them without knowing
    // the text.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    // The font is set here as well as in the sheet, at the same size; the size calculations
    // measure font(), so the two must agree.
    setFont(app_font(9));
    setStyleSheet(QStringLiteral("QPlainTextEdit#log { background: #080808; color: %1; "
                                 "selection-background-color: #2a2000; "
                                 "selection-color: %1; border: none; %2 }")
                      .arg(GOLD, font_css(9)));
}

// Gives the widget height that shows this many text lines above the horizontal bar. With a line
// spacing of 14, a bar of 12, no frame and a document margin of 4, 20 lines need 280 + 12 + 8 =
// 300 pixels.
int LogView::height_for_lines(int lines) const {
    const int margins = 2 * frameWidth() + 2 * static_cast<int>(document()->documentMargin());
    return lines * QFontMetrics(font()).lineSpacing() + horizontalScrollBar()->sizeHint().height() +
           margins;
}

// Measures a row of zeros, which stands for any text in a fixed-width font. At 7 pixels a
// character and a 12-pixel bar, 100 characters give 700 + 12 + 0 + 8 = 720.
int LogView::width_for_chars(int chars) const {
    return QFontMetrics(font()).horizontalAdvance(QString(chars, QLatin1Char('0'))) +
           verticalScrollBar()->sizeHint().width() + 2 * frameWidth() + 8;
}

QSize LogView::sizeHint() const { return {width_for_chars(100), height_for_lines(20)}; }

// A layout may squeeze the log to 8 lines but no further. The width keeps the base minimum, since
// unwrapped long lines can be scrolled.
QSize LogView::minimumSizeHint() const {
    return {QPlainTextEdit::minimumSizeHint().width(), height_for_lines(8)};
}

TerminalPanel::TerminalPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("terminal"));
    // A QWidget subclass does not paint a style-sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#terminal { background: %1; }").arg(BG));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    caption = new QLabel(QStringLiteral("TERMINAL"));
    caption->setStyleSheet(QStringLiteral("background: %1; color: %2; padding: 0 18px; %3")
                               .arg(BG, DIM_GOLD, font_css(8, FontStyle::Bold)));
    layout->addWidget(caption);

    log_frame = new QWidget;
    auto* frame_layout = new QVBoxLayout(log_frame);
    frame_layout->setContentsMargins(16, 2, 16, 16);
    log = new LogView;
    frame_layout->addWidget(log);
    // The stretch of 1 gives the log all spare height; the caption keeps its own.
    layout->addWidget(log_frame, 1);

    log->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(log, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu is built anew for each request, so its Save entry reflects the present text.
        // popup() returns at once, so the menu has to delete itself on closing. The position is
        // relative to the viewport, not to the frame around it.
        QMenu* menu = make_log_menu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(log->viewport()->mapToGlobal(at));
    });
    // Kept as a replaceable function so that the path can come from elsewhere than this dialog. An
    // empty result means cancelled. The time is read when the dialog opens and written without a
    // colon, 14:07 as 1407, because some file systems refuse colons.
    choose_log_file = [this] {
        return QFileDialog::getSaveFileName(
            window(), QStringLiteral("Save log"),
            QDir::home().filePath(
                QStringLiteral("orvex_log_%1.txt")
                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HHmm")))),
            QStringLiteral("Text files (*.txt);;All files (*)"));
    };

    // Ctrl+F, also with Shift, opens the search from anywhere in the application.
    for (const auto& seq :
         {QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)}) {
        auto* shortcut = new QShortcut(seq, this);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, &TerminalPanel::_open_log_search);
    }
}

// Sends a single line as a batch of one, so that lines and batches share one queue and keep their
// order.
void TerminalPanel::_log(std::string msg, std::string tag) {
    std::vector<LogLine> lines;
    lines.emplace_back(std::move(msg), std::move(tag));
    _log_batch(std::move(lines));
}

// The call is queued even from the panel's own thread: the text appears only once control returns
// to the event loop. The lines are moved into the closure, which keeps them alive until then.
void TerminalPanel::_log_batch(std::vector<LogLine> lines) {
    QMetaObject::invokeMethod(
        this, [this, lines = std::move(lines)] { append_lines(lines); }, Qt::QueuedConnection);
}

// Consecutive progress messages overwrite each other in place, while an ordinary line or a clear
// in between ends the run. Posting "10%", "20%", "done" and "30%" leaves "20%", "done" and "30%".
void TerminalPanel::log_progress(std::string msg, std::string tag) {
    QMetaObject::invokeMethod(
        this,
        [this, line = LogLine(std::move(msg), std::move(tag))] {
            if (!progress_last_) {
                append_lines({line});
                // Must follow append_lines, which resets the flag.
                progress_last_ = true;
                return;
            }
            // Every line ends with a line break: the progress line is the block before the last.
            QTextCursor cursor(log->document());
            // With "a\n10%\n" the end lies in an empty last block. One block back is the start of
            // "10%", and extending to the end of that block selects the text without its line
            // break, so the insertion replaces it and the break stays. This relies on a progress
            // message having no line break of its own.
            cursor.movePosition(QTextCursor::End);
            cursor.movePosition(QTextCursor::PreviousBlock);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.insertText(QString::fromStdString(line.first), tag_format(line.second));
        },
        Qt::QueuedConnection);
}

// Runs on the panel's thread. Writing through a cursor on the document works although the view is
// read-only, which only stops the user's edits. The edit block groups the insertions, so a large
// batch is laid out once.
void TerminalPanel::append_lines(const std::vector<LogLine>& lines) {
    progress_last_ = false;
    QTextCursor cursor(log->document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    for (const auto& [text, tag] : lines) {
        cursor.insertText(QString::fromStdString(text) + QLatin1Char('\n'), tag_format(tag));
    }
    cursor.endEditBlock();
    // Scrolling comes after the edit block, when the bar's maximum includes the new lines. Each
    // append therefore brings the view back to the end and to the left edge.
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
    log->horizontalScrollBar()->setValue(0);
}

void TerminalPanel::clear_log() {
    log->clear();
    progress_last_ = false;
    // Stored match positions would point into text that no longer exists.
    _search_matches.clear();
    log->setExtraSelections({});
    // The label exists only while the search bar is open.
    if (search_result) {
        search_result->clear();
    }
}

QMenu* TerminalPanel::make_log_menu(QWidget* parent) {
    QMenu* menu = log->createStandardContextMenu();
    // Passing the window flags again keeps the menu a popup; setParent with the parent alone would
    // turn it into an embedded child widget.
    menu->setParent(parent, menu->windowFlags());
    menu->addSeparator();
    QAction* save = menu->addAction(QStringLiteral("Save log…"));
    save->setObjectName(QStringLiteral("save_log"));
    save->setEnabled(!log->document()->isEmpty());
    connect(save, &QAction::triggered, this, [this] {
        // An unset chooser counts as a cancelled one: nothing is written and no message appears.
        const QString path = choose_log_file ? choose_log_file() : QString();
        if (!path.isEmpty() && !save_log(path)) {
            QMessageBox::critical(window(), QStringLiteral("ORVEX"),
                                  QStringLiteral("Could not write the log to ") + path);
        }
    });
    QAction* clear = menu->addAction(QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("clear_log"));
    connect(clear, &QAction::triggered, this, &TerminalPanel::clear_log);
    return menu;
}

// QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed save
// leaves an earlier file intact. A write error makes commit() return false, which is why the
// result of write() needs no check.
bool TerminalPanel::save_log(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        return false;
    }
    file.write(log->toPlainText().toUtf8());
    return file.commit();
}

void TerminalPanel::_open_log_search() {
    // With the bar already open, selecting the old query lets the next typed character replace it.
    if (_search_bar) {
        _search_entry->setFocus(Qt::ShortcutFocusReason);
        _search_entry->selectAll();
        return;
    }
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("search_bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("QWidget#search_bar { background: %1; }").arg(BG));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 16, 4);
    row->setSpacing(0);

    auto* label = new QLabel(QStringLiteral("Find:"));
    label->setObjectName(QStringLiteral("search_label"));
    label->setStyleSheet(
        QStringLiteral("background: %1; color: %2; %3").arg(BG, DIM_GOLD, font_css(9)));
    row->addWidget(label);
    row->addSpacing(6);

    _search_entry = new QLineEdit;
    _search_entry->setObjectName(QStringLiteral("search_entry"));
    _search_entry->setToolTip(QStringLiteral("Text to find in the terminal, any letter case; "
                                             "Enter: next, Shift+Enter: previous, Esc: close."));
    // A frame in dim gold shows the field on the black of the terminal.
    _search_entry->setStyleSheet(
        QStringLiteral("QLineEdit#search_entry { background: #080808; color: %1; border: 1px "
                       "solid %3; padding: 3px 4px; %2 } QLineEdit#search_entry:focus { "
                       "border-color: %1; }")
            .arg(GOLD, font_css(9), DIM_GOLD));
    // The panel sees the field's keys before the field does; eventFilter relies on this for Enter
    // and Esc.
    _search_entry->installEventFilter(this);
    row->addWidget(_search_entry, 1);

    search_result = new QLabel;
    search_result->setStyleSheet(
        QStringLiteral("background: %1; color: %2; %3").arg(BG, DIM_GOLD, font_css(8)));
    row->addSpacing(8);
    row->addWidget(search_result);
    row->addSpacing(8);

    auto* close = new QPushButton(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Close the search (Esc)."));
    close->setFlat(true);
    // Clicking the button leaves the keyboard focus where it was.
    close->setFocusPolicy(Qt::NoFocus);
    close->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                        "padding: 0 2px; } QPushButton:pressed { background: %1; }")
                             .arg(BG, DIM_GOLD));
    connect(close, &QPushButton::clicked, this, &TerminalPanel::close_search);
    row->addSpacing(6);
    row->addWidget(close);

    // The cast holds because the constructor installs a QVBoxLayout. Inserting at the log frame's
    // index, 1 below the caption, moves the frame to 2 and puts the bar between them. The layout
    // also makes the panel the bar's parent.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->insertWidget(layout->indexOf(log_frame), bar);

    _search_bar = bar;
    _search_matches.clear();
    _search_idx = -1;
    _search_entry->setFocus(Qt::ShortcutFocusReason);
}

// Returning true swallows an event; everything else goes on to the field. Once close_search has
// reset _search_entry, late events of the old field pass straight through.
bool TerminalPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _search_entry || _search_entry == nullptr) {
        return QWidget::eventFilter(watched, event);
    }
    // Esc in the field closes the search, before the window's Esc stops a job.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Accepting the override makes Qt deliver Esc as a normal key press instead of firing a
        // shortcut; the KeyPress branch below then closes the bar.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier) {
                prev_match();
            } else {
                next_match();
            }
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            close_search();
            return true;
        }
    } else if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The search runs on release because at the press the field has not yet taken in the
        // character. Releasing Enter or Shift must not search again: do_search restarts at the
        // first match and would undo the step that Enter has just made.
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Shift:
            break;
        default:
            do_search();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Rebuilds the match list from the current text of the log and the field. Old highlights go first,
// so that none remain when the query is empty or not found.
void TerminalPanel::do_search() {
    if (_search_entry == nullptr) {
        return;
    }
    log->setExtraSelections({});
    _search_matches.clear();
    const QString query = _search_entry->text();
    if (query.isEmpty()) {
        search_result->clear();
        return;
    }
    QTextDocument* doc = log->document();
    QTextCursor found = doc->find(query, 0);
    while (!found.isNull()) {
        _search_matches.push_back(found.selectionStart());
        // Continuing from the end of the last match keeps the loop advancing and the matches
        // apart: "aa" in "aaaa" is found at 0 and 2, not at 1.
        found = doc->find(query, found.selectionEnd());
    }
    search_len_ = static_cast<int>(query.size());
    if (_search_matches.empty()) {
        search_result->setText(QStringLiteral("0 / 0"));
        return;
    }
    _search_idx = 0;
    jump_to(0);
}

// setExtraSelections replaces the whole list, so every match is built again for each move. The
// current one is added last to show gold over its blue mark; a negative index leaves all blue. The
// caller must keep current below the number of matches, as jump_to does.
void TerminalPanel::show_highlights(int current) {
    QTextDocument* doc = log->document();
    QList<QTextEdit::ExtraSelection> selections;
    selections.reserve(static_cast<qsizetype>(_search_matches.size()) + 1);
    for (int start : _search_matches) {
        selections.append(highlight(doc, start, search_len_, "#5b8cdb"));
    }
    if (current >= 0) {
        selections.append(highlight(doc, _search_matches[static_cast<std::size_t>(current)],
                                    static_cast<int>(_search_entry->text().size()), GOLD));
    }
    log->setExtraSelections(selections);
}

// An index out of range, an empty list or a closed search is ignored, so callers need no checks of
// their own. The label counts from one: index 0 of 5 reads "1 / 5".
void TerminalPanel::jump_to(int i) {
    if (_search_matches.empty() || _search_entry == nullptr || i < 0 ||
        i >= static_cast<int>(_search_matches.size())) {
        return;
    }
    show_highlights(i);
    QTextCursor at(log->document());
    at.setPosition(std::min(_search_matches[static_cast<std::size_t>(i)],
                            log->document()->characterCount() - 1));
    // Moving the view's own cursor is what lets ensureCursorVisible scroll to the match; it also
    // drops a selection the user had made.
    log->setTextCursor(at);
    log->ensureCursorVisible();
    search_result->setText(
        QStringLiteral("%1 / %2").arg(i + 1).arg(static_cast<int>(_search_matches.size())));
}

void TerminalPanel::next_match() {
    if (_search_matches.empty()) {
        return;
    }
    const int n = static_cast<int>(_search_matches.size());
    // Wraps from the last match to the first: with n = 3 and index 2, 3 % 3 is 0.
    _search_idx = ((_search_idx + 1) % n + n) % n;
    jump_to(_search_idx);
}

void TerminalPanel::prev_match() {
    if (_search_matches.empty()) {
        return;
    }
    const int n = static_cast<int>(_search_matches.size());
    // In C++ the remainder of a negative number is negative, hence the added n: with n = 3 and
    // index 0, -1 % 3 is -1, plus 3 is 2, the last match.
    _search_idx = ((_search_idx - 1) % n + n) % n;
    jump_to(_search_idx);
}

// Hides the bar at once but deletes it later, because the call can come from the bar's own button
// or field, whose event is still being handled. The pointers are reset immediately, so the next
// Ctrl+F builds a new bar. The match list may remain: jump_to does nothing without a field, and
// opening the search clears it.
void TerminalPanel::close_search() {
    log->setExtraSelections({});
    if (_search_bar) {
        _search_bar->hide();
        _search_bar->deleteLater();
    }
    _search_bar = nullptr;
    _search_entry = nullptr;
    search_result = nullptr;
}

} // namespace orvex::app
