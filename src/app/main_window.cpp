#include "app/main_window.h"

#include "app/results_view.h"
#include "app/style.h"
#include "settings/date_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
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

QLabel* make_label(const QString& text, const char* colour, const char* background, int points,
                   FontStyle style = FontStyle::Regular) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("background: %1; color: %2; %3")
                             .arg(background, colour, font_css(points, style)));
    return label;
}

QWidget* card_page() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("card"));
    page->setAttribute(Qt::WA_StyledBackground);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    return page;
}

QGridLayout* grid_of(QWidget* page) { return static_cast<QGridLayout*>(page->layout()); }

// Keeps the grid's content at the top left, as the pages have no stretching cells.
void finish_grid(QWidget* page) {
    auto* grid = grid_of(page);
    grid->setRowStretch(grid->rowCount(), 1);
    grid->setColumnStretch(4, 1);
}

// A settings value as field text; values of other types than text are shown as JSON.
QString text_of(const Config& cfg, const char* key) {
    if (!cfg.contains(key) || cfg[key].is_null()) {
        return {};
    }
    const auto& value = cfg[key];
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

// A frameless vertical scroller over inner on the card background.
QScrollArea* scroll_area(QWidget* inner, const char* name) {
    auto* area = new QScrollArea;
    area->setObjectName(QString::fromLatin1(name));
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidgetResizable(true);
    area->setStyleSheet(
        QStringLiteral("QScrollArea#%1 { background: %2; }").arg(QString::fromLatin1(name), CARD));
    area->setWidget(inner);
    return area;
}

// A tab page on the card background holding only content.
QWidget* page_around(QWidget* content) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("card"));
    page->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(content);
    return page;
}

QLineEdit* make_entry(const Config& cfg, const char* key, int width_chars) {
    auto* entry = new QLineEdit(text_of(cfg, key));
    entry->setFont(app_font(10));
    entry->setFixedWidth(QFontMetrics(entry->font()).horizontalAdvance(QString(width_chars, u'0')) +
                         8);
    return entry;
}

std::string trimmed(const QLineEdit* entry) { return entry->text().trimmed().toStdString(); }

// The field's date written out in full, or its text as typed when that is no date, so that the
// Start checks can name it.
std::string date_text(const std::function<std::optional<std::chrono::year_month_day>()>& get,
                      const QLineEdit* field) {
    const auto date = get ? get() : std::nullopt;
    if (date) {
        return settings::date_text(*date);
    }
    return field != nullptr ? trimmed(field) : std::string{};
}

} // namespace

OrvexApp::OrvexApp(settings::Paths paths_in) : paths(std::move(paths_in)) {
    setObjectName(QStringLiteral("orvex_main"));
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(QStringLiteral("ORVEX · Gold Signal Backtester"));
    setStyleSheet(window_css());

    const bool folders_ok = settings::create_work_folders(paths);
    cfg = settings::load_config(paths);

    start_handler = [this] { _log("Backtest run is not available in this build.", "warn"); };
    list_groups_handler = [this] { _log("Group listing is not available in this build.", "warn"); };

    _build_ui();
    accept_dropped_exports(this, _message_source);
    qApp->installEventFilter(this);
    // Qt would cap a new window at two thirds of the screen; it opens at its natural size.
    if (QScreen* screen = this->screen()) {
        resize(sizeHint().boundedTo(screen->availableGeometry().size()));
    }

    _log("ORVEX Gold Signal Backtester ready.", "header");
    _log("  Enter API data and start backtest.", "dim");
    if (!folders_ok) {
        _log("Cannot create the folders 'sessions' and 'orvex_backtests' in " +
                 paths.program.string() + ".",
             "warn");
    }
}

OrvexApp::~OrvexApp() { finish_jobs(); }

QSize OrvexApp::sizeHint() const {
    QSize size = QWidget::sizeHint();
    const LogView* log = terminal->log;
    size.setWidth(std::max(size.width(), size.width() - log->sizeHint().width() +
                                             log->width_for_chars(TERMINAL_LINE_CHARS)));
    return size;
}

void OrvexApp::closeEvent(QCloseEvent* event) {
    finish_jobs();
    // The fields are kept for the next start, written as a run's start writes them.
    settings::save_config(paths, _collect_cfg());
    QWidget::closeEvent(event);
}

void OrvexApp::finish_jobs() {
    closing_ = true;
    run_job.request_stop();
    listing_job.request_stop();
    // The workers' terminal writes and prompts are queued here; they are served while waiting,
    // the prompts answering empty.
    while (run_job.running() || listing_job.running()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run_job.join();
    listing_job.join();
}

void OrvexApp::_build_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(_build_header());

    auto* rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(GOLD));
    layout->addWidget(padded(rule, QMargins(20, 4, 20, 14)));

    notebook = new QTabWidget;
    notebook->addTab(_build_api_tab(), QStringLiteral(" 🔑  API "));
    notebook->addTab(_build_group_tab(), QStringLiteral(" 📡  Group "));
    notebook->addTab(_build_data_tab(), QStringLiteral(" 📅  Data "));
    notebook->addTab(_build_strategy_tab(), QStringLiteral(" 🎯  Strategy "));
    results_view = new ResultsView;
    notebook->addTab(results_view, QStringLiteral(" 📈  Results "));
    // No stretch factors: each part opens at its natural height (the terminal's 20 lines), and
    // the Expanding policies share the extra height of a larger window.
    QWidget* notebook_holder = padded(notebook, QMargins(16, 0, 16, 8));
    notebook_holder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout->addWidget(notebook_holder);

    guide_link = make_label(QStringLiteral("📖  Detailed guide & documentation: ") +
                                QString::fromLatin1(GUIDE_URL),
                            GOLD, BG, 9, FontStyle::Bold);
    guide_link->setCursor(Qt::PointingHandCursor);
    guide_link->installEventFilter(this);
    layout->addWidget(padded(guide_link, QMargins(20, 4, 20, 0), Qt::AlignLeft));

    btn_run = new QPushButton(QStringLiteral("START BACKTEST"));
    set_button_style(btn_run, ButtonStyle::Gold, 9);
    connect(btn_run, &QPushButton::clicked, this, &OrvexApp::_start);
    layout->addWidget(padded(btn_run, QMargins(16, 10, 16, 25), Qt::AlignHCenter));

    progress = new QProgressBar;
    progress->setTextVisible(false);
    progress->setFixedHeight(3);
    stop_progress();
    layout->addWidget(padded(progress, QMargins(16, 0, 16, 10)));

    terminal = new TerminalPanel;
    terminal->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout->addWidget(terminal);
}

QWidget* OrvexApp::_build_header() {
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

void OrvexApp::_section(QWidget* parent, const QString& text, int row) {
    auto* grid = grid_of(parent);
    auto* rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: #1e1e1e; border: none;"));
    auto* rule_holder = padded(rule, QMargins(10, 12, 10, 0));
    grid->addWidget(rule_holder, row, 0, 1, 4);

    auto* caption = make_label(QStringLiteral("  ") + text + QStringLiteral("  "), DIM_GOLD, CARD,
                               8, FontStyle::Bold);
    grid->addWidget(padded(caption, QMargins(16, 0, 16, 0), Qt::AlignLeft), row, 0, 1, 2,
                    Qt::AlignLeft | Qt::AlignBottom);
}

void OrvexApp::_lbl(QWidget* parent, const QString& text, int row, int column) {
    auto* label = make_label(text, TEXT, CARD, 10);
    grid_of(parent)->addWidget(padded(label, QMargins(12, 5, 12, 5), Qt::AlignRight), row, column,
                               Qt::AlignRight);
}

QLabel* OrvexApp::_help(const QString& text) {
    auto* label = make_label(text, DIM_GOLD, CARD, 8);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QWidget* OrvexApp::_build_api_tab() {
    QWidget* page = card_page();
    auto* grid = grid_of(page);
    _section(page, QStringLiteral("TELEGRAM API CREDENTIALS"), 0);

    _lbl(page, QStringLiteral("API ID"), 1, 0);
    _api_e["api_id"] = make_entry(cfg, "api_id", 42);
    grid->addWidget(padded(_api_e["api_id"], QMargins(10, 5, 10, 5)), 1, 1, 1, 3, Qt::AlignLeft);

    _lbl(page, QStringLiteral("API Hash"), 2, 0);
    _api_e["api_hash"] = make_entry(cfg, "api_hash", 42);
    _api_e["api_hash"]->setEchoMode(QLineEdit::Password);
    _api_e["api_hash"]->setObjectName(QStringLiteral("api_hash"));
    grid->addWidget(padded(_api_e["api_hash"], QMargins(10, 5, 10, 5)), 2, 1, 1, 3, Qt::AlignLeft);

    auto* help = _help(QStringLiteral("How to get your credentials:\n"
                                      "1. Open your browser and go to: ") +
                       QString::fromLatin1(TELEGRAM_API_URL) +
                       QStringLiteral("\n2. Log in with your Telegram phone number\n"
                                      "3. Click on 'API development tools'\n"
                                      "4. Fill in the form and click 'Create application'\n"
                                      "5. Copy 'App api_id' → paste into API ID above\n"
                                      "6. Copy 'App api_hash' → paste into API Hash above"));
    grid->addWidget(padded(help, QMargins(12, 10, 12, 14)), 10, 0, 1, 4, Qt::AlignLeft);
    finish_grid(page);
    return page;
}

QWidget* OrvexApp::_build_group_tab() {
    QWidget* page = card_page();
    auto* grid = grid_of(page);
    _section(page, QStringLiteral("SELECT TELEGRAM GROUP"), 0);

    _lbl(page, QStringLiteral("Group ID"), 2, 0);
    _grp_entry = make_entry(cfg, "group_id", 28);
    grid->addWidget(padded(_grp_entry, QMargins(10, 5, 10, 5)), 2, 1, Qt::AlignLeft);

    btn_groups = new QPushButton(QStringLiteral("Show all groups"));
    set_button_style(btn_groups, ButtonStyle::Dim, 5);
    connect(btn_groups, &QPushButton::clicked, this, &OrvexApp::_list_groups);
    grid->addWidget(padded(btn_groups, QMargins(12, 6, 12, 4)), 3, 0, 1, 4, Qt::AlignLeft);

    auto* help = _help(QStringLiteral("How to find your Group ID:\n"
                                      "1. Click 'Show all groups' above\n"
                                      "2. Find your signal group in the list\n"
                                      "3. Copy its ID (the number starting with -100...)\n"
                                      "4. Paste it into the 'Group ID' field above"));
    grid->addWidget(padded(help, QMargins(12, 2, 12, 14)), 4, 0, 1, 4, Qt::AlignLeft);
    _message_source = add_message_source(*this, page, cfg, 1, 5, {2, 3, 4});
    finish_grid(page);
    return page;
}

QWidget* OrvexApp::_build_data_tab() {
    QWidget* inner = card_page();
    auto* grid = grid_of(inner);
    _section(inner, QStringLiteral("ANALYSIS PERIOD"), 0);

    const QMargins field_pad(10, 5, 10, 5);
    _lbl(inner, QStringLiteral("From (date)"), 1, 0);
    _date_from =
        make_date_entry(inner, grid, {1, 1, Qt::AlignLeft, field_pad}, text_of(cfg, "date_from"));
    _get_date_from = _date_from.get_fn;
    _lbl(inner, QStringLiteral("To (date)"), 2, 0);
    _date_to =
        make_date_entry(inner, grid, {2, 1, Qt::AlignLeft, field_pad}, text_of(cfg, "date_to"));
    _get_date_to = _date_to.get_fn;

    auto* hint =
        _help(QStringLiteral("Click the 📅 button to open a calendar picker. Format: YYYY-MM-DD"));
    grid->addWidget(padded(hint, QMargins(12, 2, 12, 4)), 3, 0, 1, 4, Qt::AlignLeft);
    _price_source = add_price_source(*this, inner, cfg, 4, _tz_entry);
    finish_grid(inner);

    _data_canvas = scroll_area(inner, "data_canvas");
    return page_around(_data_canvas);
}

QWidget* OrvexApp::_build_strategy_tab() {
    // The fields scroll, so that the tab does not set the window's smallest height.
    return page_around(scroll_area(_build_strategy_fields(), "strategy_canvas"));
}

QWidget* OrvexApp::_build_strategy_fields() {
    QWidget* page = card_page();
    auto* grid = grid_of(page);
    _section(page, QStringLiteral("TAKE PROFIT TARGET"), 0);

    _lbl(page, QStringLiteral("Close at TP"), 1, 0);
    _tp_target_box = new QComboBox;
    _tp_target_box->setEditable(false);
    _tp_target_box->setFont(app_font(10));
    // Fusion's menu-like list ignores the style sheet's item colours; a plain delegate follows
    // them.
    _tp_target_box->setItemDelegate(new QStyledItemDelegate(_tp_target_box));
    for (auto option : settings::TP_TARGET_OPTIONS) {
        _tp_target_box->addItem(QString::fromLatin1(option.data(), qsizetype(option.size())));
    }
    const auto& tp = cfg["tp_target"];
    if (tp.is_string()) {
        _tp_target_box->setCurrentText(QString::fromStdString(tp.get<std::string>()));
    }
    _tp_target_box->setFixedWidth(
        QFontMetrics(_tp_target_box->font()).horizontalAdvance(QString(10, u'0')) + 30);
    grid->addWidget(padded(_tp_target_box, QMargins(10, 5, 10, 5)), 1, 1, Qt::AlignLeft);

    auto* help = _help(QStringLiteral("Which TP level to use as exit target:\n"
                                      "\n"
                                      "  TP1 – TP10  →  always use this specific TP level\n"
                                      "  TP10        →  usually the last TP for most signals\n"
                                      "\n"
                                      "If a signal has fewer TPs than the target,\n"
                                      "the last available TP is used automatically\n"
                                      "(shown as [FALLBACK] in the terminal).\n"
                                      "\n"
                                      "Result: WIN (TP before SL), LOSS (SL first),\n"
                                      "or AMBI (TP & SL in the same candle — cannot be resolved\n"
                                      "without higher timeframe data)."));
    grid->addWidget(padded(help, QMargins(12, 4, 12, 14)), 2, 0, 1, 4, Qt::AlignLeft);
    _build_trade_management(page, 3);
    finish_grid(page);
    return page;
}

void OrvexApp::_build_trade_management(QWidget* page, int row) {
    auto* grid = grid_of(page);
    _section(page, QStringLiteral("TRADE MANAGEMENT"), row);
    const auto field = [&](const char* key, const QString& label, int r, int column) {
        _lbl(page, label, r, column);
        _trade_e[key] = make_entry(cfg, key, 10);
        _trade_e[key]->setObjectName(QString::fromLatin1(key));
        grid->addWidget(padded(_trade_e[key], QMargins(10, 5, 10, 5)), r, column + 1,
                        Qt::AlignLeft);
    };
    field("spread", QStringLiteral("Spread (pts)"), row + 1, 0);
    field("commission", QStringLiteral("Commission (pts)"), row + 1, 2);

    _lbl(page, QStringLiteral("Break-even after TP"), row + 2, 0);
    _be_after_box = new QComboBox;
    _be_after_box->setEditable(false);
    _be_after_box->setFont(app_font(10));
    _be_after_box->setItemDelegate(new QStyledItemDelegate(_be_after_box));
    _be_after_box->addItem(QStringLiteral("off"));
    for (auto option : settings::TP_TARGET_OPTIONS) {
        _be_after_box->addItem(QString::fromLatin1(option.data(), qsizetype(option.size())));
    }
    const QString be_after = text_of(cfg, "be_after");
    if (!be_after.isEmpty()) {
        _be_after_box->setCurrentText(be_after);
    }
    grid->addWidget(padded(_be_after_box, QMargins(10, 5, 10, 5)), row + 2, 1, Qt::AlignLeft);
    field("be_offset", QStringLiteral("Offset (pts)"), row + 2, 2);

    field("partials", QStringLiteral("Partial closes (%)"), row + 3, 0);
    _trail_box = new QCheckBox(QStringLiteral("Trailing stop"));
    _trail_box->setFont(app_font(10));
    _trail_box->setChecked(cfg.contains("trail") && (cfg["trail"] == true || cfg["trail"] == "1"));
    grid->addWidget(padded(_trail_box, QMargins(10, 5, 10, 5)), row + 3, 3, Qt::AlignLeft);

    field("risk_pct", QStringLiteral("Risk per trade (%)"), row + 4, 0);
    field("balance", QStringLiteral("Starting balance"), row + 4, 2);

    auto* help = _help(QStringLiteral(
        "All off when left empty.\n"
        "\n"
        "  Spread, Commission  →  points taken from every closed trade\n"
        "  Break-even after TP →  once that TP is reached, the stop moves to the entry (+ offset)\n"
        "  Partial closes      →  % of the position closed at TP1, TP2, … e.g. 50,30,20\n"
        "  Trailing stop       →  each TP reached moves the stop to the previous TP\n"
        "  Risk per trade      →  with a starting balance: the money result of every trade\n"
        "\n"
        "A trade closed at a moved stop is BE: neither a win nor a loss."));
    grid->addWidget(padded(help, QMargins(12, 4, 12, 14)), row + 5, 0, 1, 4, Qt::AlignLeft);
}

Config OrvexApp::_collect_cfg() const {
    Config out = Config::object();
    out["api_id"] = trimmed(_api_e.at("api_id"));
    out["api_hash"] = trimmed(_api_e.at("api_hash"));
    out["session_name"] = paths.session().string();
    out["group_id"] = trimmed(_grp_entry);
    out["date_from"] = date_text(_get_date_from, _date_from.field);
    out["date_to"] = date_text(_get_date_to, _date_to.field);
    out["tp_target"] = _tp_target_box->currentText().toStdString();
    out["tz_offset"] = "0";
    // Trade options are written only when set, so that a record without them stays as before.
    for (const auto& [key, entry] : _trade_e) {
        if (const std::string text = trimmed(entry); !text.empty()) {
            out[key] = text;
        }
    }
    if (_be_after_box->currentIndex() > 0) {
        out["be_after"] = _be_after_box->currentText().toStdString();
    }
    if (_trail_box->isChecked()) {
        out["trail"] = true;
    }
    collect_sources(out, _message_source, _price_source, _tz_entry);
    if (cfg.contains("disclaimer_accepted")) {
        out["disclaimer_accepted"] = cfg["disclaimer_accepted"];
    }
    return out;
}

void OrvexApp::_log(std::string msg, std::string tag) {
    terminal->_log(std::move(msg), std::move(tag));
}

void OrvexApp::_log_batch(std::vector<LogLine> lines) { terminal->_log_batch(std::move(lines)); }

void OrvexApp::clear_log() { terminal->clear_log(); }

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

void OrvexApp::start_progress() { progress->setRange(0, 0); }

void OrvexApp::set_run_button(RunButton state) {
    switch (state) {
    case RunButton::Start:
        btn_run->setText(QStringLiteral("START BACKTEST"));
        btn_run->setEnabled(true);
        set_button_style(btn_run, ButtonStyle::Gold, 9);
        break;
    case RunButton::Stop:
        btn_run->setText(QStringLiteral("STOP BACKTEST"));
        set_button_style(btn_run, ButtonStyle::Dim, 9);
        break;
    case RunButton::Stopping:
        btn_run->setText(QStringLiteral("STOPPING..."));
        btn_run->setEnabled(false);
        break;
    }
}

void OrvexApp::show_progress(const run::Progress& p) {
    // Straight to the terminal, so that the line keeps its place among the worker's other lines.
    terminal->_log_progress(p.line.text, std::string(run::tag_name(p.line.tag)));
    run_on_gui([this, done = p.done, total = p.total] {
        // A finished stage hands over to one whose length is not known yet.
        if (total == 0 || done >= total) {
            start_progress();
            return;
        }
        const auto scale = [](std::size_t n) {
            return static_cast<int>(std::min<std::size_t>(n, std::numeric_limits<int>::max()));
        };
        progress->setRange(0, scale(total));
        progress->setValue(scale(done));
    });
}

void OrvexApp::set_groups_button(GroupsButton state) {
    btn_groups->setEnabled(state != GroupsButton::Cancelling);
    switch (state) {
    case GroupsButton::Show:
        btn_groups->setText(QStringLiteral("Show all groups"));
        break;
    case GroupsButton::Cancel:
        btn_groups->setText(QStringLiteral("Cancel listing"));
        break;
    case GroupsButton::Cancelling:
        btn_groups->setText(QStringLiteral("Cancelling \u2026"));
        break;
    }
}

void OrvexApp::stop_progress() {
    progress->setRange(0, 1);
    progress->setValue(0);
}

void OrvexApp::_start() {
    if (start_handler) {
        start_handler();
    }
}

void OrvexApp::_list_groups() {
    if (list_groups_handler) {
        list_groups_handler();
    }
}

bool OrvexApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        return _data_mousewheel(watched, event);
    }
    if (watched == guide_link && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        QDesktopServices::openUrl(QUrl(QString::fromLatin1(GUIDE_URL)));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool OrvexApp::_data_mousewheel(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || _data_canvas == nullptr ||
        (widget != _data_canvas && !_data_canvas->isAncestorOf(widget))) {
        return false;
    }
    const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    const int units = -(delta / 120);
    QScrollBar* bar = _data_canvas->verticalScrollBar();
    bar->setValue(bar->value() + units * std::max(1, _data_canvas->viewport()->height() / 10));
    return true;
}

} // namespace orvex::app
