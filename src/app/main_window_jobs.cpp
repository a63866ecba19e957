// The main window's side of its jobs: the buttons and the settings they lock, the progress bar,
// the prompts and errors, the shortcuts and closing during a job.
#include "app/main_window.h"
#include "app/style.h"

#include <QApplication>
#include <QCloseEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <thread>

namespace orvex::app {

namespace {

// The property name that the window's style sheet selects on.
const char* const REFUSED = "refused";

QString run_button_tip() {
    return QStringLiteral("Start the backtest with these settings (Ctrl+Enter); while it runs, "
                          "stop it (Esc).");
}

QString groups_button_tip() {
    return QStringLiteral("List the groups and channels of your account with their IDs in the "
                          "terminal.");
}

void set_refused(QWidget* widget, bool refused) {
    widget->setProperty(REFUSED, refused);
    // Qt does not re-evaluate property selectors when a property changes; unpolishing and
    // polishing again makes the new border appear.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

void OrvexApp::closeEvent(QCloseEvent* event) {
    // Asks before anything is stopped, so a refusal leaves the job running untouched.
    if ((run_job_.running() || listing_job_.running()) && !close_confirmed_) {
        const QString question =
            run_job_.running() ? QStringLiteral("A backtest is running. Stop it and close ORVEX?")
                               : QStringLiteral("The group listing is running. Cancel it and "
                                                "close ORVEX?");
        if (!confirm_close(question)) {
            event->ignore();
            return;
        }
        // finish_jobs handles events while it waits, so another close event can arrive during the
        // wait; with this flag it does not ask again.
        close_confirmed_ = true;
    }
    finish_jobs();
    // The fields are kept for the next start, written as a run's start writes them.
    settings::save_config(paths_, _collect_cfg());
    QWidget::closeEvent(event);
}

void OrvexApp::finish_jobs() {
    // Set before the stop requests and the wait, so that a prompt a worker has queued answers
    // empty instead of opening a dialog that would hold up the closing.
    closing_ = true;
    run_job_.request_stop();
    listing_job_.request_stop();
    // The workers' terminal writes and prompts are queued here; they are served while waiting,
    // the prompts answering empty.
    while (run_job_.running() || listing_job_.running()) {
        // User input is left out, so clicks and keys cannot start anything during the wait. The
        // short sleep keeps the loop from using a full processor core.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run_job_.join();
    listing_job_.join();
}

void OrvexApp::add_shortcuts() {
    // Return is the main key and Enter the one on the number pad; Qt treats them as different
    // keys.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* start = new QShortcut(keys, this);
        connect(start, &QShortcut::activated, this, [this] {
            // _start also serves to stop a run, so without this check Ctrl+Enter would stop the
            // running backtest.
            if (run_state_ == RunButton::Start && groups_state_ == GroupsButton::Show) {
                _start();
            }
        });
    }
    auto* stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(stop, &QShortcut::activated, this, [this] {
        // Goes through the same commands as the buttons. In the Stopping and Cancelling states
        // neither branch applies, so a second Esc does nothing.
        if (run_state_ == RunButton::Stop) {
            _start();
        } else if (groups_state_ == GroupsButton::Cancel) {
            _list_groups();
        }
    });
}

void OrvexApp::show_error(const QString& text) {
    QMessageBox::critical(this, QStringLiteral("ORVEX"), text);
}

void OrvexApp::mark_fields(const std::vector<std::string>& keys) {
    // Marks of an earlier call are cleared first, so an empty list of keys only clears. Widgets
    // that carry no mark are skipped to spare them the restyling.
    for (QWidget* marked : findChildren<QWidget*>()) {
        if (marked->property(REFUSED).toBool()) {
            set_refused(marked, false);
        }
    }
    QWidget* first = nullptr;
    for (const std::string& key : keys) {
        // The keys double as object names of the fields; a key without a widget is passed over.
        auto* widget = findChild<QWidget*>(QString::fromStdString(key));
        if (widget == nullptr) {
            continue;
        }
        set_refused(widget, true);
        if (auto* entry = qobject_cast<QLineEdit*>(widget)) {
            // The mark goes with the user's first edit, and the connection ends with it.
            // textEdited is not emitted when the program itself sets the text.
            connect(
                entry, &QLineEdit::textEdited, entry, [entry] { set_refused(entry, false); },
                Qt::SingleShotConnection);
        }
        // Keeps the first key that has a widget: with several refused fields, the order of keys
        // decides which one gets the focus.
        first = first != nullptr ? first : widget;
    }
    if (first == nullptr) {
        return;
    }
    for (int i = 0; i < notebook_->count(); ++i) {
        if (notebook_->widget(i)->isAncestorOf(first)) {
            notebook_->setCurrentIndex(i);
        }
    }
    // The tab is switched before this, so the scrolling and the focus act on a visible page.
    if (fields_.data_canvas->isAncestorOf(first)) {
        fields_.data_canvas->ensureWidgetVisible(first);
    }
    first->setFocus(Qt::OtherFocusReason);
}

std::string OrvexApp::ask_text(const std::string& title, const std::string& prompt, bool secret) {
    // Holds copies of its arguments because it may run later on the window's thread. closing_ is
    // read when it runs, so a prompt queued before the closing began also answers empty.
    auto ask = [this, title, prompt, secret] {
        if (closing_) {
            return std::string{};
        }
        QInputDialog dialog(this);
        // The style sheet comes before the input field exists: the field takes its password
        // character when it is created.
        dialog.setStyleSheet(
            QStringLiteral("QInputDialog { background: %1; } "
                           "QInputDialog QLabel { color: %2; %3 } "
                           "QInputDialog QLineEdit { lineedit-password-character: 42; }")
                .arg(BG, TEXT, font_css(10)));
        dialog.setWindowTitle(QString::fromStdString(title));
        dialog.setLabelText(QString::fromStdString(prompt));
        dialog.setInputMode(QInputDialog::TextInput);
        if (secret) {
            dialog.setTextEchoMode(QLineEdit::Password);
        }
        return dialog.exec() == QDialog::Accepted ? dialog.textValue().toStdString()
                                                  : std::string{};
    };
    // On the window's own thread, waiting for the future would block the event loop that has to
    // run the queued task, and neither would ever finish.
    if (QThread::currentThread() == thread()) {
        return ask();
    }
    // When the window goes away before the task runs, the dropped promise wakes the caller.
    auto answer = std::make_shared<std::promise<std::string>>();
    std::future<std::string> result = answer->get_future();
    QMetaObject::invokeMethod(
        this, [answer, ask] { answer->set_value(ask()); }, Qt::QueuedConnection);
    // Leaves the queued task as the only owner of the promise. If this reference were kept, a
    // dropped task would not destroy the promise and get() would wait forever.
    answer.reset();
    try {
        // A dropped task breaks the promise and get() throws; the caller then receives an empty
        // text, the same as after a cancelled dialog.
        return result.get();
    } catch (const std::future_error&) {
        return {};
    }
}

// A range of 0 to 0 makes Qt show a busy bar without a percentage.
void OrvexApp::start_progress() { progress_->setRange(0, 0); }

void OrvexApp::stop_progress() {
    progress_->setRange(0, 1);
    progress_->setValue(0);
}

void OrvexApp::show_progress(const run::Progress& p) {
    // Straight to the terminal, so that the line keeps its place among the worker's other lines.
    terminal_->log_progress(p.line.text, std::string(run::tag_name(p.line.tag)));
    // Copies the two counts because p belongs to the caller and may be gone when the queued task
    // runs. With 250 of 1000 done, the range becomes 0 to 1000 and the value 250; 1000 of 1000
    // shows the busy bar again.
    run_on_gui([this, done = p.done, total = p.total] {
        // A finished stage hands over to one whose length is not known yet.
        if (total == 0 || done >= total) {
            start_progress();
            return;
        }
        // The bar counts in int, so larger counts are capped at its maximum instead of overflowing
        // in the conversion.
        const auto scale = [](std::size_t n) {
            return static_cast<int>(std::min<std::size_t>(n, std::numeric_limits<int>::max()));
        };
        progress_->setRange(0, scale(total));
        progress_->setValue(scale(done));
    });
}

void OrvexApp::set_run_button(RunButton state) {
    // Stored before the rest because lock_settings, called at the end, derives what is enabled
    // from it.
    run_state_ = state;
    switch (state) {
    case RunButton::Start:
        btn_run_->setText(QStringLiteral("START BACKTEST"));
        set_button_style(btn_run_, ButtonStyle::Gold, 9);
        break;
    case RunButton::Stop:
        btn_run_->setText(QStringLiteral("STOP BACKTEST"));
        set_button_style(btn_run_, ButtonStyle::Dim, 9);
        // A new run's fields are checked afresh.
        mark_fields({});
        break;
    case RunButton::Stopping:
        btn_run_->setText(QStringLiteral("STOPPING..."));
        break;
    }
    lock_settings();
}

void OrvexApp::set_groups_button(GroupsButton state) {
    groups_state_ = state;
    switch (state) {
    case GroupsButton::Show:
        fields_.btn_groups->setText(QStringLiteral("Show all groups"));
        break;
    case GroupsButton::Cancel:
        fields_.btn_groups->setText(QStringLiteral("Cancel listing"));
        break;
    case GroupsButton::Cancelling:
        fields_.btn_groups->setText(QStringLiteral("Cancelling \u2026"));
        break;
    }
    lock_settings();
}

void OrvexApp::lock_settings() {
    // Works everything out afresh from the two stored states, so either setter can call it in any
    // order and no lock is left over from an earlier state.
    const bool running = run_state_ != RunButton::Start;
    const bool listing = groups_state_ != GroupsButton::Show;
    // Stays enabled during a run, where it is the stop button, and is disabled once the stop has
    // been asked for or while a listing runs.
    btn_run_->setEnabled(run_state_ != RunButton::Stopping && !listing);
    btn_run_->setToolTip(listing ? QStringLiteral("The group listing is running: cancel it, or "
                                                  "wait until it ends, to start a backtest.")
                                 : run_button_tip());
    fields_.btn_groups->setEnabled(!running && groups_state_ != GroupsButton::Cancelling);
    fields_.btn_groups->setToolTip(running ? QStringLiteral("A backtest is running: stop it, or "
                                                            "wait until it ends, to list the "
                                                            "groups.")
                                           : groups_button_tip());
    // The pages hold what the job reads: every setting for a run, the API data for a listing.
    const QString why = running   ? QStringLiteral("Locked while the backtest runs.")
                        : listing ? QStringLiteral("Locked while the groups are listed.")
                                  : QString();
    // The four settings pages come first and page 0 holds the API data; the Results page after
    // them is never locked. Disabling a page also disables the widgets on it.
    for (int i = 0; i < 4; ++i) {
        const bool locked = running || (listing && i == 0);
        QWidget* page = notebook_->widget(i);
        page->setEnabled(!locked);
        page->setToolTip(locked ? why : QString());
    }
    // The Group page stays live during a listing for its cancel button; only the button is.
    lock_note_->setText(running   ? QStringLiteral("Settings locked while the backtest runs")
                        : listing ? QStringLiteral("API settings locked while the groups are "
                                                   "listed")
                                  : QString());
}

} // namespace orvex::app
