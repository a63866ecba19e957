/*
 * Builds the four settings pages (API, Group, Data, Strategy) from a stored record and adds them
 * to a tab widget. Values flow one way: each builder reads cfg once to fill its widgets and leaves
 * pointers to the input widgets in the SettingsFields that the caller gets back; nothing here
 * writes to cfg. Every page is a grid whose row numbers are set by hand, so a row added to one
 * section can collide with the next. The widgets end up owned by Qt's parent tree under the
 * notebook, so the returned pointers must not outlive those pages.
 */
#include "app/settings_tabs.h"

#include "app/icons.h"
#include "app/page_layout.h"
#include "app/style.h"
#include "settings/run_settings.h"
#include "signal/recognition.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>

namespace orvex::app {

namespace {

using settings::Config;

// A settings value as field text; values of other types than text are shown as JSON.
QString text_of(const Config& cfg, const char* key) {
    // A missing key and a stored null both give the empty text. The contains test has to come
    // first, since cfg is const and a lookup cannot add the key.
    if (!cfg.contains(key) || cfg[key].is_null()) {
        return {};
    }
    const auto& value = cfg[key];
    // Text is taken as it is, because dump() would put quotes around it. Other types go through
    // dump(): a stored 5 shows as "5", and true as "true".
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

// The object name is the settings key itself, so a field can be found from its key with findChild.
// Renaming a key here therefore renames the widget too.
QLineEdit* make_entry(const Config& cfg, const char* key, int width_chars) {
    QLineEdit* entry = text_field(text_of(cfg, key), width_chars);
    entry->setObjectName(QString::fromLatin1(key));
    return entry;
}

// Lists the TP choices in the order of the settings' own table, so both boxes that use them, the
// target and the break-even level, offer the same texts.
QStringList tp_options() {
    QStringList out;
    for (auto option : settings::TP_TARGET_OPTIONS) {
        // Length and data are passed together, so the text need not end in a null character.
        out << QString::fromLatin1(option.data(), qsizetype(option.size()));
    }
    return out;
}

// A frameless vertical scroller over inner on the card background.
QScrollArea* scroll_area(QWidget* inner, const char* name) {
    auto* area = new QScrollArea;
    area->setObjectName(QString::fromLatin1(name));
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
    // With the horizontal bar off and the widget resizable, inner follows the width of the
    // viewport. If its minimum width is larger than that, the right edge is cut off with no bar to
    // reach it.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidgetResizable(true);
    // The rule names this one area by its object name, so the background does not cascade to the
    // fields and buttons inside. The name set above and the one in the selector must stay the
    // same.
    area->setStyleSheet(
        QStringLiteral("QScrollArea#%1 { background: %2; }").arg(QString::fromLatin1(name), CARD));
    // The area takes ownership of inner, so callers need not delete it.
    area->setWidget(inner);
    return area;
}

// A tab page on the card background holding only content.
QWidget* page_around(QWidget* content) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("card"));
    // Lets a plain QWidget paint the background that a style sheet gives it.
    page->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(page);
    // Without margins the content reaches the page's edges, and a scroller inside has its bar
    // right at the border.
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(content);
    return page;
}

// The API Hash field with the button that shows and hides its characters.
QWidget* hash_with_toggle(QLineEdit* hash) {
    // The toggle starts unchecked with the open eye and the "Show" tip, which fits only a masked
    // field. The caller therefore sets the Password echo mode before it passes hash in.
    auto* toggle = new QToolButton;
    toggle->setObjectName(QStringLiteral("api_hash_toggle"));
    toggle->setCheckable(true);
    toggle->setIcon(glyph_icon(Glyph::Eye, QColor(SECONDARY_TEXT), QColor(GOLD)));
    toggle->setToolTip(QStringLiteral("Show the API Hash"));
    set_button_style(toggle, ButtonStyle::Secondary, 2);
    // hash is the context object, so the connection ends when either widget is deleted and the
    // lambda cannot run on a dead one. It captures the two widgets and not the SettingsFields,
    // which is a local object of add_settings_tabs while the pages are built.
    QObject::connect(toggle, &QToolButton::toggled, hash, [hash, toggle](bool shown) {
        hash->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        // Icon and tip tell what the next click does, not the present state: while the characters
        // are shown, the button has the closed eye and says "Hide".
        toggle->setIcon(glyph_icon(shown ? Glyph::EyeClosed : Glyph::Eye, QColor(SECONDARY_TEXT),
                                   QColor(GOLD)));
        toggle->setToolTip(shown ? QStringLiteral("Hide the API Hash")
                                 : QStringLiteral("Show the API Hash"));
    });
    return row_of({hash, toggle}, QMargins(10, 5, 10, 5), 4);
}

QWidget* api_tab(SettingsFields& f, const Config& cfg) {
    QWidget* page = card_page();
    auto* grid = grid_of(page);
    _section(page, QStringLiteral("TELEGRAM API CREDENTIALS"), 0);

    _lbl(page, QStringLiteral("API ID"), 1, 0);
    f._api_e["api_id"] = make_entry(cfg, "api_id", 42);
    f._api_e["api_id"]->setToolTip(
        QStringLiteral("Your app's api_id from my.telegram.org: digits only, e.g. 1234567."));
    // The field spans columns 1 to 3, and AlignLeft keeps it at its own width instead of
    // stretching it over them.
    grid->addWidget(padded(f._api_e["api_id"], QMargins(10, 5, 10, 5)), 1, 1, 1, 3, Qt::AlignLeft);

    _lbl(page, QStringLiteral("API Hash"), 2, 0);
    f._api_e["api_hash"] = make_entry(cfg, "api_hash", 42);
    // Masks the hash from the start, before hash_with_toggle adds a button that assumes it is
    // hidden.
    f._api_e["api_hash"]->setEchoMode(QLineEdit::Password);
    f._api_e["api_hash"]->setToolTip(
        QStringLiteral("Your app's api_hash from my.telegram.org: 32 letters and digits."));
    grid->addWidget(hash_with_toggle(f._api_e["api_hash"]), 2, 1, 1, 3, Qt::AlignLeft);

    auto* help = help_text(QStringLiteral("How to get your credentials:\n"
                                          "1. Open your browser and go to: ") +
                           QString::fromLatin1(TELEGRAM_API_URL) +
                           QStringLiteral("\n2. Log in with your Telegram phone number\n"
                                          "3. Click on 'API development tools'\n"
                                          "4. Fill in the form and click 'Create application'\n"
                                          "5. Copy 'App api_id' → paste into API ID above\n"
                                          "6. Copy 'App api_hash' → paste into API Hash above"));
    // The fields end at row 2 and the help stands at row 10, so further fields can be added
    // between them without moving it.
    grid->addWidget(padded(help, QMargins(12, 10, 12, 14)), 10, 0, 1, 4, Qt::AlignLeft);
    finish_grid(page);
    return page;
}

QWidget* group_tab(SettingsFields& f, const Config& cfg) {
    QWidget* page = card_page();
    auto* grid = grid_of(page);
    _section(page, QStringLiteral("SELECT TELEGRAM GROUP"), 0);

    // The group field starts at row 2 because row 1 is kept for the message source, which is added
    // last.
    _lbl(page, QStringLiteral("Group ID"), 2, 0);
    f.grp_entry = make_entry(cfg, "group_id", 28);
    f.grp_entry->setToolTip(QStringLiteral("The group's or channel's numeric ID, e.g. "
                                           "-1001234567890; 'Show all groups' lists them."));
    grid->addWidget(padded(f.grp_entry, QMargins(10, 5, 10, 5)), 2, 1, Qt::AlignLeft);

    // No click is connected here: the button leaves through f.btn_groups, and its command has to
    // be attached by the code that receives f.
    f.btn_groups = new QPushButton(QStringLiteral("Show all groups"));
    f.btn_groups->setObjectName(QStringLiteral("btn_groups"));
    f.btn_groups->setToolTip(QStringLiteral("List the groups and channels of your account with "
                                            "their IDs in the terminal."));
    set_button_style(f.btn_groups, ButtonStyle::Dim, 5);
    grid->addWidget(padded(f.btn_groups, QMargins(12, 6, 12, 4)), 3, 0, 1, 4, Qt::AlignLeft);

    auto* help = help_text(QStringLiteral("How to find your Group ID:\n"
                                          "1. Click 'Show all groups' above\n"
                                          "2. Find your signal group in the list\n"
                                          "3. Copy its ID (the number starting with -100...)\n"
                                          "4. Paste it into the 'Group ID' field above"));
    grid->addWidget(padded(help, QMargins(12, 2, 12, 14)), 4, 0, 1, 4, Qt::AlignLeft);
    // 1 is the row left free under the heading and 5 the first row below the help. The list 2, 3,
    // 4 matches the rows of the group field, the button and the help, so moving any of them means
    // changing this list as well.
    f.message_source = add_message_source(page, cfg, 1, 5, {2, 3, 4});
    finish_grid(page);
    return page;
}

QWidget* data_tab(SettingsFields& f, const Config& cfg) {
    QWidget* inner = card_page();
    auto* grid = grid_of(inner);
    _section(inner, QStringLiteral("ANALYSIS PERIOD"), 0);

    const QMargins field_pad(10, 5, 10, 5);
    _lbl(inner, QStringLiteral("From (date)"), 1, 0);
    // make_date_entry gets the grid and the position (row 1, column 1, alignment, padding) and
    // places the field itself, so no addWidget follows as it does for the other fields.
    f.date_from = make_date_entry(inner, grid, {1, 1, Qt::AlignLeft, field_pad},
                                  text_of(cfg, "date_from"), QStringLiteral("date_from"));
    f.date_from.field->setToolTip(QStringLiteral("First day of the period, YYYY-MM-DD; empty: "
                                                 "from the group's first message."));
    // The getter is copied out of date_from, so this line has to come after make_date_entry has
    // filled it. The same holds for date_to below.
    f._get_date_from = f.date_from.get_fn;
    _lbl(inner, QStringLiteral("To (date)"), 2, 0);
    f.date_to = make_date_entry(inner, grid, {2, 1, Qt::AlignLeft, field_pad},
                                text_of(cfg, "date_to"), QStringLiteral("date_to"));
    f.date_to.field->setToolTip(
        QStringLiteral("Last day of the period, YYYY-MM-DD (included); empty: up to today."));
    f._get_date_to = f.date_to.get_fn;

    auto* hint = help_text(
        QStringLiteral("Click the calendar button to open a calendar picker. Format: YYYY-MM-DD"));
    grid->addWidget(padded(hint, QMargins(12, 2, 12, 4)), 3, 0, 1, 4, Qt::AlignLeft);
    // Row 4 is the first free one below the hint. f.tz_entry is passed along so that the time zone
    // field can be reached through f like the others.
    f.price_source = add_price_source(inner, cfg, 4, f.tz_entry);
    finish_grid(inner);

    // The scroller is kept in f as well as put on the page, which is why this builder wraps its
    // content itself and the other three leave that to add_settings_tabs.
    f.data_canvas = scroll_area(inner, "data_canvas");
    return page_around(f.data_canvas);
}

// Fills six grid rows from row on: the heading, four rows of fields and the help at row + 5. The
// page must already have its grid, which this section shares with the rest of the strategy page.
void add_trade_management(SettingsFields& f, const Config& cfg, QWidget* page, int row) {
    auto* grid = grid_of(page);
    _section(page, QStringLiteral("TRADE MANAGEMENT"), row);
    // Puts the label in the given column and the entry in the next one, so calls use column 0 or 2
    // and two pairs fit side by side. With row = 3, the spread has its label at row 4, column 0
    // and its entry at row 4, column 1. The entry is stored in f.trade_e under its settings key.
    const auto field = [&](const char* key, const QString& label, int r, int column,
                           const QString& tip) {
        _lbl(page, label, r, column);
        f.trade_e[key] = make_entry(cfg, key, 10);
        f.trade_e[key]->setToolTip(tip);
        grid->addWidget(padded(f.trade_e[key], QMargins(10, 5, 10, 5)), r, column + 1,
                        Qt::AlignLeft);
    };
    field("spread", QStringLiteral("Spread (pts)"), row + 1, 0,
          QStringLiteral("Points between bid and ask, e.g. 0.3; empty: none."));
    field("commission", QStringLiteral("Commission (pts)"), row + 1, 2,
          QStringLiteral("Points paid per trade, e.g. 0.1; empty: none."));

    _lbl(page, QStringLiteral("Break-even after TP"), row + 2, 0);
    // "off" is put in front of the TP levels, so it is the first entry of the box.
    f.be_after_box = selector(QStringList{QStringLiteral("off")} + tp_options());
    f.be_after_box->setObjectName(QStringLiteral("be_after"));
    f.be_after_box->setToolTip(
        QStringLiteral("Once this TP is reached the stop moves to the entry; off: never."));
    const QString be_after = text_of(cfg, "be_after");
    // An empty or missing value leaves the box at the choice it was made with.
    if (!be_after.isEmpty()) {
        f.be_after_box->setCurrentText(be_after);
    }
    grid->addWidget(padded(f.be_after_box, QMargins(10, 5, 10, 5)), row + 2, 1, Qt::AlignLeft);
    field("be_offset", QStringLiteral("Offset (pts)"), row + 2, 2,
          QStringLiteral("Points beyond the entry for the break-even stop, e.g. 0.5."));

    field("partials", QStringLiteral("Partial closes (%)"), row + 3, 0,
          QStringLiteral("Shares closed at TP1, TP2, … summing to 100, e.g. 50,30,20."));
    f.trail_box = new QCheckBox(QStringLiteral("Trailing stop"));
    f.trail_box->setObjectName(QStringLiteral("trail"));
    f.trail_box->setToolTip(QStringLiteral("Each TP reached moves the stop to the previous TP."));
    f.trail_box->setFont(app_font(10));
    // Ticked for a stored true or the text "1", so both forms of the setting are accepted. A
    // missing key or any other value leaves it clear, and contains guards the lookups after it.
    f.trail_box->setChecked(cfg.contains("trail") && (cfg["trail"] == true || cfg["trail"] == "1"));
    grid->addWidget(padded(f.trail_box, QMargins(10, 5, 10, 5)), row + 3, 3, Qt::AlignLeft);
    f.follow_ups_box = new QCheckBox(QStringLiteral("Follow replies"));
    f.follow_ups_box->setObjectName(QStringLiteral("follow_ups"));
    f.follow_ups_box->setToolTip(
        QStringLiteral("Replies to a signal that move its stop, close it or cancel it manage its "
                       "trade."));
    f.follow_ups_box->setFont(app_font(10));
    f.follow_ups_box->setChecked(cfg.contains("follow_ups") &&
                                 (cfg["follow_ups"] == true || cfg["follow_ups"] == "1"));
    // Stands to the left of the trailing stop although it is added after it: the column decides
    // the place, not the order of the calls. Together with the partial closes in columns 0 and 1,
    // the two boxes fill the row.
    grid->addWidget(padded(f.follow_ups_box, QMargins(10, 5, 10, 5)), row + 3, 2, Qt::AlignLeft);

    field("risk_pct", QStringLiteral("Risk per trade (%)"), row + 4, 0,
          QStringLiteral("Share of the balance risked per trade, e.g. 1; needs a balance."));
    field("balance", QStringLiteral("Starting balance"), row + 4, 2,
          QStringLiteral("Account balance for the money figures, e.g. 10000."));

    auto* help = help_text(QStringLiteral(
        "All off when left empty.\n"
        "\n"
        "  Spread, Commission  →  points taken from every closed trade\n"
        "  Break-even after TP →  once that TP is reached, the stop moves to the entry (+ offset)\n"
        "  Partial closes      →  % of the position closed at TP1, TP2, … e.g. 50,30,20\n"
        "  Trailing stop       →  each TP reached moves the stop to the previous TP\n"
        "  Follow replies      →  replies to a signal that move its stop, close it or cancel it\n"
        "                         manage its trade, from the candle a minute after the reply\n"
        "  Risk per trade      →  with a starting balance: the money result of every trade\n"
        "\n"
        "A trade closed at a moved stop is BE: neither a win nor a loss."));
    grid->addWidget(padded(help, QMargins(12, 4, 12, 14)), row + 5, 0, 1, 4, Qt::AlignLeft);
}

// Fills three rows from row on: the heading, the fields and the help. Like the trade management
// section it adds to the page's existing grid and leaves finish_grid to strategy_fields.
void add_recognition(SettingsFields& f, const Config& cfg, QWidget* page, int row) {
    auto* grid = grid_of(page);
    _section(page, QStringLiteral("SIGNAL RECOGNITION"), row);
    _lbl(page, QStringLiteral("Recognition"), row + 1, 0);
    QStringList choices;
    // The choices are the enum's own texts, so the box shows the same words that are compared with
    // the stored setting below. A new recognition mode appears in the box only once it is added to
    // this list.
    for (const auto r : {signal::Recognition::Standard, signal::Recognition::Extended}) {
        const std::string_view text = signal::to_text(r);
        choices << QString::fromLatin1(text.data(), qsizetype(text.size()));
    }
    f.recognition_box = selector(choices);
    f.recognition_box->setObjectName(QStringLiteral("recognition"));
    f.recognition_box->setToolTip(QStringLiteral("How messages are read as signals: standard, "
                                                 "or extended for more channel styles."));
    // A stored text that is not among the choices, or none at all, is passed over, and the box
    // stays at the choice it was made with.
    if (const QString chosen = text_of(cfg, "recognition"); choices.contains(chosen)) {
        f.recognition_box->setCurrentText(chosen);
    }
    grid->addWidget(padded(f.recognition_box, QMargins(10, 5, 10, 5)), row + 1, 1, Qt::AlignLeft);
    _lbl(page, QStringLiteral("Pip size"), row + 1, 2);
    f.pip_size_entry = make_entry(cfg, "pip_size", 10);
    // The placeholder is only drawn while the field is empty and is not part of its text, so a pip
    // size left unset reads back as empty and not as "1.0".
    f.pip_size_entry->setPlaceholderText(QStringLiteral("1.0"));
    f.pip_size_entry->setToolTip(
        QStringLiteral("Price units per pip for distances in pips, e.g. 0.1; empty: 1.0."));
    grid->addWidget(padded(f.pip_size_entry, QMargins(10, 5, 10, 5)), row + 1, 3, Qt::AlignLeft);

    auto* help = help_text(QStringLiteral(
        "  standard  →  signals read as always (the default)\n"
        "  extended  →  also the styles standard misses: arrows between label and price,\n"
        "                several targets on one line, targets and stop on the entry's line,\n"
        "                targets under a header, stops in pips; result reports, updates and\n"
        "                other instruments stay no signal\n"
        "\n"
        "Pip size: price units per pip, for distances written in pips (extended only).\n"
        "Empty counts 1.0; many gold channels mean 0.1. A point is always 1.0.\n"
        "\n"
        "In standard recognition the summary says what extended recognition would read."));
    grid->addWidget(padded(help, QMargins(12, 4, 12, 14)), row + 2, 0, 1, 4, Qt::AlignLeft);
}

QWidget* strategy_fields(SettingsFields& f, const Config& cfg) {
    QWidget* page = card_page();
    auto* grid = grid_of(page);
    _section(page, QStringLiteral("TAKE PROFIT TARGET"), 0);

    _lbl(page, QStringLiteral("Close at TP"), 1, 0);
    f.tp_target_box = selector(tp_options());
    f.tp_target_box->setObjectName(QStringLiteral("tp_target"));
    f.tp_target_box->setToolTip(
        QStringLiteral("The take-profit level at which trades close; 1 to 10."));
    const auto& tp = cfg["tp_target"];
    // Only a text value is applied; a number or null leaves the box at the choice it was made
    // with.
    if (tp.is_string()) {
        f.tp_target_box->setCurrentText(QString::fromStdString(tp.get<std::string>()));
    }
    // The width is measured as ten zeros in the box's own font plus 30 pixels, so it grows with
    // the font. It is fixed, so the length of the entries does not change it.
    f.tp_target_box->setFixedWidth(
        QFontMetrics(f.tp_target_box->font()).horizontalAdvance(QString(10, u'0')) + 30);
    grid->addWidget(padded(f.tp_target_box, QMargins(10, 5, 10, 5)), 1, 1, Qt::AlignLeft);
    f.skip_forwarded_box = new QCheckBox(QStringLiteral("Skip forwarded posts"));
    f.skip_forwarded_box->setObjectName(QStringLiteral("skip_forwarded"));
    f.skip_forwarded_box->setToolTip(
        QStringLiteral("Leave out the signals of posts the chat forwarded from elsewhere."));
    f.skip_forwarded_box->setFont(app_font(10));
    f.skip_forwarded_box->setChecked(
        cfg.contains("skip_forwarded") &&
        (cfg["skip_forwarded"] == true || cfg["skip_forwarded"] == "1"));
    // Spans columns 2 and 3, beside the target box, since the row has no second label and field.
    grid->addWidget(padded(f.skip_forwarded_box, QMargins(10, 5, 10, 5)), 1, 2, 1, 2,
                    Qt::AlignLeft);

    auto* help =
        help_text(QStringLiteral("Which TP level to use as exit target:\n"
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
                                 "without higher timeframe data).\n"
                                 "\n"
                                 "Skip forwarded posts: signals that the chat forwarded from\n"
                                 "elsewhere are not counted as its own calls."));
    grid->addWidget(padded(help, QMargins(12, 4, 12, 14)), 2, 0, 1, 4, Qt::AlignLeft);
    // The sections are stacked by hand: this page uses rows 0 to 2, trade management rows 3 to 8
    // and recognition rows 9 to 11. One more row in trade management would put its help on row 9,
    // over the next heading, unless the 9 below is raised too.
    add_trade_management(f, cfg, page, 3);
    add_recognition(f, cfg, page, 9);
    // Called once, after both sections have added their rows, since they share this page's grid.
    finish_grid(page);
    return page;
}

} // namespace

// Adds the tabs in the order they appear and fills f along the way, so its pointers are complete
// only after the last addTab. cfg is read only during this call; later changes to it do not reach
// the fields.
SettingsFields add_settings_tabs(QTabWidget* notebook, const Config& cfg) {
    SettingsFields f;
    const QColor off(DIM_GOLD), on(GOLD);
    // Every page scrolls, so that no tab sets the window's smallest height: it fits a small
    // screen.
    notebook->addTab(page_around(scroll_area(api_tab(f, cfg), "api_canvas")),
                     glyph_icon(Glyph::Key, off, on), QStringLiteral(" API "));
    notebook->addTab(page_around(scroll_area(group_tab(f, cfg), "group_canvas")),
                     glyph_icon(Glyph::Antenna, off, on), QStringLiteral(" Group "));
    // data_tab already returns its page with a scroller inside, so wrapping it here like the
    // others would nest one scroller in another.
    notebook->addTab(data_tab(f, cfg), glyph_icon(Glyph::Calendar, off, on),
                     QStringLiteral(" Data "));
    notebook->addTab(page_around(scroll_area(strategy_fields(f, cfg), "strategy_canvas")),
                     glyph_icon(Glyph::Target, off, on), QStringLiteral(" Strategy "));
    return f;
}

} // namespace orvex::app
