#include "app/main_window.h"

#include "app/page_layout.h"
#include "app/results_view.h"
#include "app/style.h"
#include "settings/date_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <thread>
#include <utility>

namespace orvex::app {

namespace {

// The longest trade lines (an ambiguous one with a fallback TP) and a "Saved:" line with a
// report path of some depth.
constexpr int TERMINAL_LINE_CHARS = 140;

QString window_css() {
    return QStringLiteral(
               "QWidget#orvex_main { background: %1; }"
               "QWidget#card { background: %2; }"
               "QLineEdit { background: %3; color: %4; border: 1px solid #2a2a2a; "
               "padding: 1px 2px; selection-background-color: #2a2000; %6 }"
               "QLineEdit#api_hash { lineedit-password-character: 9679; }"
               "QComboBox { background: %3; color: %4; border: 1px solid #2a2a2a; "
               "padding: 1px 4px; selection-background-color: %3; selection-color: %4; %6 }"
               "QComboBox QAbstractItemView { background: %3; color: %4; "
               "selection-background-color: #2a2000; selection-color: %4; outline: none; %6 }"
               "QComboBox QAbstractItemView::item { padding: 2px 4px; }"
               "QComboBox QAbstractItemView::item:hover { background: #3a3218; color: %4; }"
               "QComboBox QAbstractItemView::item:selected { background: #2a2000; color: %4; }"
               "QTabWidget::pane { border: none; background: %1; }"
               "QTabWidget::tab-bar { left: 0; }"
               "QTabBar::tab { background: %3; color: %5; padding: 6px 20px; border: none; "
               "margin-right: 1px; %7 }"
               "QTabBar::tab:selected { background: %3; color: %4; }"
               "QProgressBar { background: %3; border: none; }"
               "QProgressBar::chunk { background: %4; }")
        .arg(BG, CARD, FIELD, GOLD, DIM_GOLD, font_css(10), font_css(9, FontStyle::Bold));
}

std::string trimmed(const QLineEdit* entry) { return entry->text().trimmed().toStdString(); }

using DateGetter = std::function<std::optional<std::chrono::year_month_day>()>;

// One end of the period as its date field holds it.
settings::PeriodEnd period_end(const DateGetter& get, const QLineEdit* field) {
    settings::PeriodEnd end;
    end.date = get ? get() : std::nullopt;
    end.not_a_date = !end.date && field != nullptr && !trimmed(field).empty();
    return end;
}

// The field's date written out in full, or its text as typed when that is no date.
std::string date_text(const DateGetter& get, const QLineEdit* field) {
    const settings::PeriodEnd end = period_end(get, field);
    if (end.date) {
        return settings::date_text(*end.date);
    }
    return field != nullptr ? trimmed(field) : std::string{};
}

QWidget* header_block() {
    auto* header = new QWidget;
    auto* col = new QVBoxLayout(header);
    col->setContentsMargins(0, 18, 0, 0);
    col->setSpacing(0);
    col->addWidget(make_label(QStringLiteral("◈ ORVEX"), GOLD, BG, 22, FontStyle::Bold), 0,
                   Qt::AlignHCenter);
    col->addSpacing(4);
    col->addWidget(make_label(QStringLiteral("G O L D   S I G N A L   B A C K T E S T E R"),
                              DIM_GOLD, BG, 9, FontStyle::Bold),
                   0, Qt::AlignHCenter);
    col->addSpacing(2);
    col->addWidget(
        make_label(QStringLiteral("by Orvex Algorithms"), "#7a6022", BG, 9, FontStyle::Italic), 0,
        Qt::AlignHCenter);
    col->addSpacing(2);
    col->addWidget(
        make_label(
            QStringLiteral("No financial advice · For informational/educational purposes only"),
            "#555555", BG, 8),
        0, Qt::AlignHCenter);
    return header;
}

} // namespace

OrvexApp::OrvexApp(settings::Paths paths_in) : paths_(std::move(paths_in)) {
    setObjectName(QStringLiteral("orvex_main"));
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(QStringLiteral("ORVEX · Gold Signal Backtester"));
    setStyleSheet(window_css());

    const bool folders_ok = settings::create_work_folders(paths_);
    cfg_ = settings::load_config(paths_);

    set_handlers([this] { _log("Backtest run is not available in this build.", "warn"); },
                 [this] { _log("Group listing is not available in this build.", "warn"); });

    _build_ui();
    accept_dropped_exports(this, fields_.message_source);
    qApp->installEventFilter(this);
    // Qt would cap a new window at two thirds of the screen; it opens at its natural size.
    if (QScreen* screen = this->screen()) {
        resize(sizeHint().boundedTo(screen->availableGeometry().size()));
    }

    _log("ORVEX Gold Signal Backtester ready.", "header");
    _log("  Enter API data and start backtest.", "dim");
    if (!folders_ok) {
        _log("Cannot create the folders 'sessions' and 'orvex_backtests' in " +
                 paths_.program.string() + ".",
             "warn");
    }
}

OrvexApp::~OrvexApp() { finish_jobs(); }

QSize OrvexApp::sizeHint() const {
    QSize size = QWidget::sizeHint();
    const LogView* log = terminal_->log;
    size.setWidth(std::max(size.width(), size.width() - log->sizeHint().width() +
                                             log->width_for_chars(TERMINAL_LINE_CHARS)));
    return size;
}

void OrvexApp::closeEvent(QCloseEvent* event) {
    finish_jobs();
    // The fields are kept for the next start, written as a run's start writes them.
    settings::save_config(paths_, _collect_cfg());
    QWidget::closeEvent(event);
}

void OrvexApp::finish_jobs() {
    closing_ = true;
    run_job_.request_stop();
    listing_job_.request_stop();
    // The workers' terminal writes and prompts are queued here; they are served while waiting,
    // the prompts answering empty.
    while (run_job_.running() || listing_job_.running()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run_job_.join();
    listing_job_.join();
}

void OrvexApp::_build_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(header_block());

    auto* rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(GOLD));
    layout->addWidget(padded(rule, QMargins(20, 4, 20, 14)));

    notebook_ = new QTabWidget;
    notebook_->setObjectName(QStringLiteral("notebook"));
    fields_ = add_settings_tabs(notebook_, cfg_);
    connect(fields_.btn_groups, &QPushButton::clicked, this, &OrvexApp::_list_groups);
    results_view_ = new ResultsView;
    notebook_->addTab(results_view_, QStringLiteral(" 📈  Results "));
    // No stretch factors: each part opens at its natural height (the terminal's 20 lines), and
    // the Expanding policies share the extra height of a larger window.
    QWidget* notebook_holder = padded(notebook_, QMargins(16, 0, 16, 8));
    notebook_holder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout->addWidget(notebook_holder);

    guide_link_ = make_label(QStringLiteral("📖  Detailed guide & documentation: ") +
                                 QString::fromLatin1(GUIDE_URL),
                             GOLD, BG, 9, FontStyle::Bold);
    guide_link_->setObjectName(QStringLiteral("guide_link"));
    guide_link_->setCursor(Qt::PointingHandCursor);
    guide_link_->installEventFilter(this);
    layout->addWidget(padded(guide_link_, QMargins(20, 4, 20, 0), Qt::AlignLeft));

    btn_run_ = new QPushButton(QStringLiteral("START BACKTEST"));
    btn_run_->setObjectName(QStringLiteral("btn_run"));
    set_button_style(btn_run_, ButtonStyle::Gold, 9);
    connect(btn_run_, &QPushButton::clicked, this, &OrvexApp::_start);
    layout->addWidget(padded(btn_run_, QMargins(16, 10, 16, 25), Qt::AlignHCenter));

    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setTextVisible(false);
    progress_->setFixedHeight(3);
    stop_progress();
    layout->addWidget(padded(progress_, QMargins(16, 0, 16, 10)));

    terminal_ = new TerminalPanel;
    terminal_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout->addWidget(terminal_);
}

Config OrvexApp::_collect_cfg() const {
    const SettingsFields& f = fields_;
    Config out = Config::object();
    out["api_id"] = trimmed(f._api_e.at("api_id"));
    out["api_hash"] = trimmed(f._api_e.at("api_hash"));
    out["session_name"] = paths_.session().string();
    out["group_id"] = trimmed(f.grp_entry);
    out["date_from"] = date_text(f._get_date_from, f.date_from.field);
    out["date_to"] = date_text(f._get_date_to, f.date_to.field);
    out["tp_target"] = f.tp_target_box->currentText().toStdString();
    out["tz_offset"] = "0";
    // Trade options are written only when set, so that a record without them stays as before.
    for (const auto& [key, entry] : f.trade_e) {
        if (const std::string text = trimmed(entry); !text.empty()) {
            out[key] = text;
        }
    }
    if (f.be_after_box->currentIndex() > 0) {
        out["be_after"] = f.be_after_box->currentText().toStdString();
    }
    if (f.trail_box->isChecked()) {
        out["trail"] = true;
    }
    if (f.recognition_box->currentIndex() > 0) {
        out["recognition"] = f.recognition_box->currentText().toStdString();
    }
    if (const std::string pip_size = trimmed(f.pip_size_entry); !pip_size.empty()) {
        out["pip_size"] = pip_size;
    }
    if (f.skip_forwarded_box->isChecked()) {
        out["skip_forwarded"] = true;
    }
    collect_sources(out, f.message_source, f.price_source, f.tz_entry);
    if (cfg_.contains("disclaimer_accepted")) {
        out["disclaimer_accepted"] = cfg_["disclaimer_accepted"];
    }
    return out;
}

settings::Period OrvexApp::period() const {
    return {period_end(fields_._get_date_from, fields_.date_from.field),
            period_end(fields_._get_date_to, fields_.date_to.field)};
}

void OrvexApp::set_handlers(std::function<void()> start, std::function<void()> list_groups) {
    start_handler_ = std::move(start);
    list_groups_handler_ = std::move(list_groups);
}

void OrvexApp::_log(std::string msg, std::string tag) {
    terminal_->_log(std::move(msg), std::move(tag));
}

void OrvexApp::_log_batch(std::vector<LogLine> lines) { terminal_->_log_batch(std::move(lines)); }

void OrvexApp::clear_log() { terminal_->clear_log(); }

void OrvexApp::show_error(const QString& text) {
    QMessageBox::critical(this, QStringLiteral("ORVEX"), text);
}

void OrvexApp::show_results(const run::RunResults& results) {
    results_view_->show_results(results);
    notebook_->setCurrentWidget(results_view_);
}

void OrvexApp::run_on_gui(std::function<void()> task) {
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

std::string OrvexApp::ask_text(const std::string& title, const std::string& prompt, bool secret) {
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
    if (QThread::currentThread() == thread()) {
        return ask();
    }
    // When the window goes away before the task runs, the dropped promise wakes the caller.
    auto answer = std::make_shared<std::promise<std::string>>();
    std::future<std::string> result = answer->get_future();
    QMetaObject::invokeMethod(
        this, [answer, ask] { answer->set_value(ask()); }, Qt::QueuedConnection);
    answer.reset();
    try {
        return result.get();
    } catch (const std::future_error&) {
        return {};
    }
}

void OrvexApp::start_progress() { progress_->setRange(0, 0); }

void OrvexApp::set_run_button(RunButton state) {
    switch (state) {
    case RunButton::Start:
        btn_run_->setText(QStringLiteral("START BACKTEST"));
        btn_run_->setEnabled(true);
        set_button_style(btn_run_, ButtonStyle::Gold, 9);
        break;
    case RunButton::Stop:
        btn_run_->setText(QStringLiteral("STOP BACKTEST"));
        set_button_style(btn_run_, ButtonStyle::Dim, 9);
        break;
    case RunButton::Stopping:
        btn_run_->setText(QStringLiteral("STOPPING..."));
        btn_run_->setEnabled(false);
        break;
    }
}

void OrvexApp::show_progress(const run::Progress& p) {
    // Straight to the terminal, so that the line keeps its place among the worker's other lines.
    terminal_->log_progress(p.line.text, std::string(run::tag_name(p.line.tag)));
    run_on_gui([this, done = p.done, total = p.total] {
        // A finished stage hands over to one whose length is not known yet.
        if (total == 0 || done >= total) {
            start_progress();
            return;
        }
        const auto scale = [](std::size_t n) {
            return static_cast<int>(std::min<std::size_t>(n, std::numeric_limits<int>::max()));
        };
        progress_->setRange(0, scale(total));
        progress_->setValue(scale(done));
    });
}

void OrvexApp::set_groups_button(GroupsButton state) {
    fields_.btn_groups->setEnabled(state != GroupsButton::Cancelling);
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
}

void OrvexApp::stop_progress() {
    progress_->setRange(0, 1);
    progress_->setValue(0);
}

void OrvexApp::_start() {
    if (start_handler_) {
        start_handler_();
    }
}

void OrvexApp::_list_groups() {
    if (list_groups_handler_) {
        list_groups_handler_();
    }
}

bool OrvexApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        return _data_mousewheel(watched, event);
    }
    if (watched == guide_link_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        QDesktopServices::openUrl(QUrl(QString::fromLatin1(GUIDE_URL)));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool OrvexApp::_data_mousewheel(QObject* watched, QEvent* event) const {
    QScrollArea* canvas = fields_.data_canvas;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || canvas == nullptr ||
        (widget != canvas && !canvas->isAncestorOf(widget))) {
        return false;
    }
    const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    const int units = -(delta / 120);
    QScrollBar* bar = canvas->verticalScrollBar();
    bar->setValue(bar->value() + units * std::max(1, canvas->viewport()->height() / 10));
    return true;
}

} // namespace orvex::app
