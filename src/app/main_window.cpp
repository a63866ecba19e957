/*
 * Builds the main window, places it on a screen, turns its fields into a settings record and
 * routes its button and mouse events. The constructor loads the stored settings into cfg_, and
 * _build_ui then creates the widgets that nearly everything else here dereferences, so logging,
 * size hints and tab changes have to come after it. Button clicks go through _start and
 * _list_groups to replaceable handlers. _collect_cfg reads the fields back into a new record and
 * takes from cfg_ what has no field. Work from other threads reaches the window through
 * run_on_gui.
 */
#include "app/main_window.h"

#include "app/icons.h"
#include "app/page_layout.h"
#include "app/results_view.h"
#include "app/style.h"
#include "settings/date_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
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
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <utility>

namespace orvex::app {

namespace {

// The longest trade lines (an ambiguous one with a fallback TP) and a "Saved:" line with a
// report path of some depth.
constexpr int TERMINAL_LINE_CHARS = 140;

// The sheet is set on the window and cascades to its children. The refused="true" selectors match
// a dynamic property that mark_fields sets, so the property's name and the selectors have to
// change together. %6 and %7 are whole font declarations, not single values.
QString window_css() {
    return QStringLiteral(
               "QWidget#orvex_main { background: %1; }"
               "QWidget#card { background: %2; }"
               "QLineEdit { background: %3; color: %4; border: 1px solid #2a2a2a; "
               "padding: 1px 2px; selection-background-color: #2a2000; %6 }"
               "QLineEdit:disabled, QComboBox:disabled, QListWidget:disabled { color: #8a8a8a; "
               "background: #141414; }"
               "QLineEdit[refused=\"true\"], QListWidget[refused=\"true\"] { border: 1px solid "
               "%4; }"
               "QListWidget { background: %3; color: %4; border: 1px solid #2a2a2a; outline: none; "
               "selection-background-color: #2a2000; selection-color: %4; }"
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
    // Tells three cases apart: a readable date sets date; text that gives no date sets not_a_date;
    // an empty field sets neither, which leaves this end of the period open to the caller's
    // reading. A missing getter counts as no date, a missing field as empty text.
    settings::PeriodEnd end;
    end.date = get ? get() : std::nullopt;
    end.text = field != nullptr ? trimmed(field) : std::string{};
    end.not_a_date = !end.date && !end.text.empty();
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

// "x,y,width,height" as stored; none for anything else.
std::optional<QRect> stored_geometry(const Config& cfg) {
    // For example "100,80,1200,900" gives a window of 1200 x 900 at (100, 80). Three parts, a part
    // that is not an integer or a value that is not a string give none, so the caller falls back
    // to centring.
    const auto it = cfg.find(WINDOW_GEOMETRY_KEY);
    if (it == cfg.end() || !it->is_string()) {
        return std::nullopt;
    }
    const QStringList parts = QString::fromStdString(it->get<std::string>()).split(u',');
    if (parts.size() != 4) {
        return std::nullopt;
    }
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    // Only the size has to be positive: x and y may be negative, as they are on a monitor to the
    // left of or above the primary one.
    if (values[2] <= 0 || values[3] <= 0) {
        return std::nullopt;
    }
    return QRect(values[0], values[1], values[2], values[3]);
}

// Room for the window manager's frame and title around the window.
const QSize FRAME_ALLOWANCE(16, 48);

} // namespace

OrvexApp::OrvexApp(settings::Paths paths_in) : paths_(std::move(paths_in)) {
    setObjectName(QStringLiteral("orvex_main"));
    // A subclass of QWidget paints the background of its style sheet only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(QStringLiteral("ORVEX · Gold Signal Backtester"));
    setStyleSheet(window_css());
    // No is the default button, so pressing Enter in the box keeps the job running.
    confirm_close = [this](const QString& question) {
        return QMessageBox::question(this, QStringLiteral("ORVEX"), question,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };

    // The result is kept for later because _log needs the terminal, which does not exist before
    // _build_ui.
    const bool folders_ok = settings::create_work_folders(paths_);
    cfg_ = settings::load_config(paths_);

    set_handlers([this] { _log("Backtest run is not available in this build.", "warn"); },
                 [this] { _log("Group listing is not available in this build.", "warn"); });

    _build_ui();
    accept_dropped_exports(this, fields_.message_source);
    // Installed on the application, the filter sees the events of every widget before they do.
    // That is how the wheel can scroll the data page even over a field that would take the wheel
    // for itself.
    qApp->installEventFilter(this);
    add_shortcuts();
    // Qt would cap a new window at two thirds of the screen; it opens at its natural size, as far
    // as the screen it opens on has room for it and its frame.
    if (QScreen* screen = this->screen()) {
        // boundedTo takes the smaller value of each dimension: a free area of 1920 x 1040 leaves
        // at most 1904 x 992 for the window.
        resize(sizeHint().boundedTo(screen->availableGeometry().size() - FRAME_ALLOWANCE));
    }
    // The last tab, Results, is not restored: with five tabs the indexes 0 to 3 are accepted. Text
    // that is no number converts to 0 and opens the first tab.
    if (const auto it = cfg_.find(WINDOW_TAB_KEY); it != cfg_.end() && it->is_string()) {
        const int tab = QString::fromStdString(it->get<std::string>()).toInt();
        if (tab >= 0 && tab < notebook_->count() - 1) {
            notebook_->setCurrentIndex(tab);
        }
    }

    _log("ORVEX Gold Signal Backtester ready.", "header");
    _log("  Enter API data and start backtest.", "dim");
    if (!folders_ok) {
        // An installed copy keeps its reports apart from its data folder: both are named.
        _log("Cannot create the folders " + paths_.sessions.string() + " and " +
                 paths_.reports.string() + ".",
             "warn");
    }
}

// Covers a window destroyed without a close event. The wait has to happen in the destructor's
// body, while the widgets and members that the workers' queued tasks use still exist. After a
// normal close no job is running and it returns at once.
OrvexApp::~OrvexApp() { finish_jobs(); }

QSize OrvexApp::sizeHint() const {
    QSize size = QWidget::sizeHint();
    const LogView* log = terminal_->log;
    // Swaps the log's own hint for the width of 140 characters and never goes below the layout's
    // hint. With a layout hint of 900, a log hint of 600 and 1000 for the characters, the result
    // is 900 - 600 + 1000 = 1300.
    size.setWidth(std::max(size.width(), size.width() - log->sizeHint().width() +
                                             log->width_for_chars(TERMINAL_LINE_CHARS)));
    return size;
}

void OrvexApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events also come when a hidden window is shown again; only the first may place it, or
    // the user's own placement would be lost. shown_ also tells _collect_cfg that the geometry is
    // worth storing.
    if (!shown_) {
        shown_ = true;
        place_on_screen();
    }
}

void OrvexApp::place_on_screen() {
    QScreen* screen = this->screen();
    if (screen == nullptr) {
        return;
    }
    // A stored place counts only while it lies wholly on a screen, as its monitors may have
    // changed since.
    if (const auto stored = stored_geometry(cfg_)) {
        for (const QScreen* s : QGuiApplication::screens()) {
            if (s->availableGeometry().contains(*stored)) {
                // setGeometry excludes the frame, as does the geometry() that _collect_cfg stores,
                // so the window does not drift by the frame's size from one start to the next.
                setGeometry(*stored);
                return;
            }
        }
    }
    // The frame's top left goes where move() puts it; the frame is centred on the free area.
    const QRect free = screen->availableGeometry();
    resize(size().boundedTo(free.size() - FRAME_ALLOWANCE));
    const QSize framed = size() + FRAME_ALLOWANCE;
    // On a free area of 1920 x 1040 at (0, 0), a 1200 x 800 window is framed as 1216 x 848 and
    // goes to (352, 96). The lower bound of 0 keeps the top left corner on the screen when the
    // window is larger than the free area.
    move(free.x() + std::max(0, (free.width() - framed.width()) / 2),
         free.y() + std::max(0, (free.height() - framed.height()) / 2));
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
    // The settings tabs go in first: lock_settings addresses them as indexes 0 to 3, and the
    // constructor takes the last tab to be Results.
    fields_ = add_settings_tabs(notebook_, cfg_);
    connect(fields_.btn_groups, &QPushButton::clicked, this, &OrvexApp::_list_groups);
    results_view_ = new ResultsView;
    notebook_->addTab(results_view_, glyph_icon(Glyph::Chart, QColor(DIM_GOLD), QColor(GOLD)),
                      QStringLiteral(" Results "));
    lock_note_ = make_label(QString(), HINT_TEXT, BG, 8);
    lock_note_->setObjectName(QStringLiteral("lock_note"));
    lock_note_->setContentsMargins(0, 0, 6, 0);
    notebook_->setCornerWidget(lock_note_, Qt::TopRightCorner);
    // No stretch factors: each part opens at its natural height (the terminal's 20 lines), and
    // the Expanding policies share the extra height of a larger window.
    QWidget* notebook_holder = padded(notebook_, QMargins(16, 0, 16, 8));
    notebook_holder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout->addWidget(notebook_holder);

    guide_link_ = make_label(QStringLiteral("Detailed guide & documentation: ") +
                                 QString::fromLatin1(GUIDE_URL),
                             GOLD, BG, 9, FontStyle::Bold);
    guide_link_->setObjectName(QStringLiteral("guide_link"));
    guide_link_->setCursor(Qt::PointingHandCursor);
    guide_link_->setToolTip(QStringLiteral("Opens the guide in your web browser."));
    // A QLabel has no clicked signal, so eventFilter watches for the mouse release.
    guide_link_->installEventFilter(this);
    auto* book = new QLabel;
    book->setPixmap(glyph_pixmap(Glyph::Book, QColor(GOLD), 14));
    layout->addWidget(row_of({book, guide_link_}, QMargins(20, 4, 20, 0), 8, true));

    layout->addWidget(button_row());

    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setTextVisible(false);
    progress_->setFixedHeight(3);
    // Gives the bar its idle range; without it, the bar would start with Qt's default range of 0
    // to 100.
    stop_progress();
    layout->addWidget(padded(progress_, QMargins(16, 0, 16, 10)));

    terminal_ = new TerminalPanel;
    terminal_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout->addWidget(terminal_);
}

QWidget* OrvexApp::button_row() {
    btn_run_ = new QPushButton(QStringLiteral("START BACKTEST"));
    btn_run_->setObjectName(QStringLiteral("btn_run"));
    btn_run_->setToolTip(QStringLiteral("Start the backtest with these settings (Ctrl+Enter); "
                                        "while it runs, stop it (Esc)."));
    set_button_style(btn_run_, ButtonStyle::Gold, 9);
    // The same button starts and stops: each click calls the one start handler, whatever the
    // button's state, so the handler has to tell the two apart.
    connect(btn_run_, &QPushButton::clicked, this, &OrvexApp::_start);
    return padded(btn_run_, QMargins(16, 10, 16, 25), Qt::AlignHCenter);
}

Config OrvexApp::_collect_cfg() const {
    const SettingsFields& f = fields_;
    // The record starts empty, so a key of cfg_ that is not copied below is missing from the
    // result.
    Config out = Config::object();
    out["api_id"] = trimmed(f._api_e.at("api_id"));
    out["api_hash"] = trimmed(f._api_e.at("api_hash"));
    out["session_name"] = paths_.session().string();
    out["group_id"] = trimmed(f.grp_entry);
    out["date_from"] = date_text(f._get_date_from, f.date_from.field);
    out["date_to"] = date_text(f._get_date_to, f.date_to.field);
    out["tp_target"] = f.tp_target_box->currentText().toStdString();
    // The default has to be written before collect_sources, which receives tz_entry and may
    // replace it.
    out["tz_offset"] = "0";
    // Trade options are written only when set, so that a record without them stays as before.
    for (const auto& [key, entry] : f.trade_e) {
        if (const std::string text = trimmed(entry); !text.empty()) {
            out[key] = text;
        }
    }
    // The first entry of this box stands for "not set" and writes no key; any other entry is
    // stored by its text. recognition_box works the same way.
    if (f.be_after_box->currentIndex() > 0) {
        out["be_after"] = f.be_after_box->currentText().toStdString();
    }
    if (f.trail_box->isChecked()) {
        out["trail"] = true;
    }
    if (f.follow_ups_box->isChecked()) {
        out["follow_ups"] = true;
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
    collect_sources(out, cfg_, f.message_source, f.price_source, f.tz_entry);
    // Before the first show, the geometry is not a place the user has seen, so the loaded values
    // are passed on unchanged, and only those that exist.
    if (shown_) {
        const QRect place = geometry();
        out[WINDOW_GEOMETRY_KEY] = QStringLiteral("%1,%2,%3,%4")
                                       .arg(place.x())
                                       .arg(place.y())
                                       .arg(place.width())
                                       .arg(place.height())
                                       .toStdString();
        out[WINDOW_TAB_KEY] = std::to_string(notebook_->currentIndex());
    } else {
        for (const char* key : {WINDOW_GEOMETRY_KEY, WINDOW_TAB_KEY}) {
            if (cfg_.contains(key)) {
                out[key] = cfg_[key];
            }
        }
    }
    if (cfg_.contains("disclaimer_accepted")) {
        out["disclaimer_accepted"] = cfg_["disclaimer_accepted"];
    }
    return out;
}

settings::Period OrvexApp::period() const {
    return {period_end(fields_._get_date_from, fields_.date_from.field),
            period_end(fields_._get_date_to, fields_.date_to.field)};
}

// Replaces both handlers at once. The buttons stay connected to _start and _list_groups, which
// look the handler up at each click, so a later call takes effect without reconnecting.
void OrvexApp::set_handlers(std::function<void()> start, std::function<void()> list_groups) {
    start_handler_ = std::move(start);
    list_groups_handler_ = std::move(list_groups);
}

void OrvexApp::_log(std::string msg, std::string tag) {
    terminal_->_log(std::move(msg), std::move(tag));
}

void OrvexApp::_log_batch(std::vector<LogLine> lines) { terminal_->_log_batch(std::move(lines)); }

void OrvexApp::clear_log() { terminal_->clear_log(); }

void OrvexApp::show_results(const run::RunResults& results) {
    results_view_->show_results(results);
    notebook_->setCurrentWidget(results_view_);
}

void OrvexApp::mark_results_earlier(const QString& why) { results_view_->mark_earlier(why); }

void OrvexApp::run_on_gui(std::function<void()> task) {
    // The task is queued even when the caller is on the window's own thread: it runs later from
    // the event loop, after the caller's current work. Tasks still queued when the window is
    // destroyed are dropped, so a task may capture this.
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void OrvexApp::_start() {
    // Calling an empty std::function would throw.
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
    // Wheel events are decided entirely by _data_mousewheel. Its false lets the event go on to its
    // widget, its true swallows it.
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
    // isAncestorOf is false for the area itself, hence the separate comparison. It is also false
    // across windows, so the popup list of a combo box keeps its own scrolling.
    if (widget == nullptr || canvas == nullptr ||
        (widget != canvas && !canvas->isAncestorOf(widget))) {
        return false;
    }
    const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    // One notch of a common wheel is 120. Turning it up gives -1 unit, and in a viewport 400
    // pixels high the bar moves back by 40; setValue keeps the result within the bar's range.
    const int units = -(delta / 120);
    QScrollBar* bar = canvas->verticalScrollBar();
    bar->setValue(bar->value() + units * std::max(1, canvas->viewport()->height() / 10));
    return true;
}

} // namespace orvex::app
