/*
 * Builds the widgets that choose where messages and candles come from, and turns them back into
 * settings. Two drop-down boxes each decide which grid rows show: Telegram group or export files,
 * download or price folder. ExportChoice and SourceChoice hold pointers to the widgets and are
 * copied into the button and drop handlers, so the list and text fields themselves are the shared
 * state. Picking or dropping an export adds to the list and then asks for the chat. The page is
 * built from the stored settings, and collect_sources later reads the widgets back into a new set.
 */
#include "app/source_choice.h"

#include "app/export_chat_dialog.h"
#include "app/page_layout.h"
#include "app/style.h"
#include "run/message_file.h"
#include "settings/sources.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace orvex::app {

namespace {

// A missing key and a value that is not a string both give an empty text, so callers need one test
// only and a wrongly typed setting can't throw here.
QString text_at(const settings::Config& cfg, const char* key) {
    const auto it = cfg.find(key);
    return it != cfg.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                              : QString();
}

// A list of texts stored under key; anything else counts as empty.
QStringList texts_at(const settings::Config& cfg, const char* key) {
    QStringList out;
    const auto it = cfg.find(key);
    if (it != cfg.end() && it->is_array()) {
        for (const auto& item : *it) {
            // Items that are not strings and empty ones are passed over one by one; the rest of
            // the list is still used.
            if (item.is_string() && !item.get<std::string>().empty()) {
                out << QString::fromStdString(item.get<std::string>());
            }
        }
    }
    return out;
}

// The paths in use first, then the earlier ones, each once, at most RECENT_LIMIT.
settings::Config recent_list(const QStringList& in_use, const QStringList& earlier) {
    QStringList merged;
    for (const QString& path : in_use + earlier) {
        // The order of joining decides what survives: with "b" in use and "a", "b", "c" from
        // before, the result is "b", "a", "c". Once the limit is reached, the oldest entries at
        // the end fall away. Paths are compared as plain text, so two spellings of one file both
        // stay.
        if (!merged.contains(path) && merged.size() < RECENT_LIMIT) {
            merged << path;
        }
    }
    // Made an array explicitly, so that no paths give an empty list, which collect_sources then
    // leaves out of the settings.
    settings::Config out = settings::Config::array();
    for (const QString& path : merged) {
        out.push_back(path.toStdString());
    }
    return out;
}

// The order of options carries meaning: index 1 is what second() tests and what follow_choice
// takes for the second set of rows. The object name is the settings key.
QComboBox* choice_box(const QStringList& options, bool second, const char* name) {
    QComboBox* box = selector(options);
    box->setObjectName(QString::fromLatin1(name));
    box->setCurrentIndex(second ? 1 : 0);
    return box;
}

// The button has no parent yet; the layout a caller puts it in has to give it one.
QPushButton* side_button(const QString& text, const char* name, const QString& tip) {
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
    set_button_style(button, ButtonStyle::Secondary, 4);
    return button;
}

// A "Recent" button whose menu offers paths; pick gets the one chosen. Empty lists disable it.
QToolButton* recent_button(const QStringList& paths, const char* name, const QString& tip,
                           const std::function<void(const QString&)>& pick) {
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QStringLiteral("Recent \u25be"));
    button->setToolTip(tip);
    button->setPopupMode(QToolButton::InstantPopup);
    // Has to come before the indicator rule below, which is appended to the style sheet the button
    // has by then.
    set_button_style(button, ButtonStyle::Secondary, 4);
    // The text's own arrow stands for the menu's indicator.
    button->setStyleSheet(
        button->styleSheet() +
        QStringLiteral(" QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(button);
    for (const QString& path : paths) {
        // The lambda keeps its own copies of pick and path, as it runs long after this function
        // has returned. The menu is filled once, so paths chosen later don't show in it until the
        // button is built again.
        menu->addAction(path, button, [pick, path] { pick(path); });
    }
    button->setMenu(menu);
    button->setEnabled(!paths.isEmpty());
    return button;
}

// Every widget of the grid's rows.
std::vector<QWidget*> row_widgets(QGridLayout* grid, const std::vector<int>& rows) {
    std::vector<QWidget*> out;
    // Looks only at what the grid holds at the time of the call; a widget added to one of the rows
    // afterwards is not in the result.
    for (int i = 0; i < grid->count(); ++i) {
        int row = 0, col = 0, row_span = 0, col_span = 0;
        grid->getItemPosition(i, &row, &col, &row_span, &col_span);
        // An item counts by the row it starts in, whatever its span. Items that are nested layouts
        // or spacers have no widget and are left out, since only widgets can be shown or hidden
        // here.
        if (std::find(rows.begin(), rows.end(), row) != rows.end() &&
            grid->itemAt(i)->widget() != nullptr) {
            out.push_back(grid->itemAt(i)->widget());
        }
    }
    return out;
}

// Shows first_rows with the first choice and second_rows with the second, now and on a change.
void follow_choice(QComboBox* box, const std::vector<QWidget*>& first_rows,
                   const std::vector<QWidget*>& second_rows) {
    // Copies both vectors, because the connection below outlives the caller's lists. The widgets
    // must live as long as the box. An index of -1, no choice, would hide both sets.
    auto apply = [box, first_rows, second_rows](int index) {
        for (QWidget* w : first_rows) {
            w->setVisible(index == 0);
        }
        for (QWidget* w : second_rows) {
            w->setVisible(index == 1);
        }
        box->setCurrentIndex(index);
    };
    // Connecting sends no signal for the index already set, so the first state is applied by hand.
    apply(box->currentIndex());
    QObject::connect(box, &QComboBox::currentIndexChanged, box, apply);
}

// The folder a picker opens in: that of the first path that still exists, else the home folder.
QString start_folder(const QStringList& paths) {
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // For /a/b/x.json the answer is /a/b, even when the file itself is gone. If /a/b is gone
        // too, the search goes on with the next path instead of climbing to /a.
        if (info.isDir()) {
            return path;
        }
        if (info.dir().exists()) {
            return info.absolutePath();
        }
    }
    return QDir::homePath();
}

// Takes export files dropped onto the window it is installed on. It holds a copy of the
// ExportChoice, whose pointers lead to the same widgets the page shows, so a drop changes the page
// directly.
class ExportDropFilter : public QObject {
public:
    // The parent serves twice: it owns the filter, and it is the one object whose events
    // eventFilter handles.
    ExportDropFilter(QObject* parent, ExportChoice messages)
        : QObject(parent), messages_(messages) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent()) {
            return false;
        }
        // Qt delivers the drop only if the drag was accepted here, so the same file test runs at
        // both events. Returning true keeps the window's own handlers from seeing the event.
        if (event->type() == QEvent::DragEnter) {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            if (!dropped_exports(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
            }
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList files = dropped_exports(drop->mimeData());
            if (!files.isEmpty()) {
                // Dropped exports are the ones chosen, in place of the list's.
                messages_.files->clear();
                // The order matters from here: the list is filled first, since ask_export_chat
                // reads the files from it. Setting index 1 fires the box's change signal, which
                // brings the export rows into view. The drop is accepted before the chat dialog
                // can block.
                messages_.add_files(files);
                messages_.choice->setCurrentIndex(1);
                drop->acceptProposedAction();
                ask_export_chat(messages_.files->window(), messages_);
            }
            return true;
        }
        return false;
    }

private:
    // Keeps the local files and folders that is_export_file accepts and leaves out the others, so
    // a mixed drop still works with what fits. Web links are passed over, having no local path.
    static QStringList dropped_exports(const QMimeData* data) {
        QStringList files;
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile() && is_export_file(url.toLocalFile())) {
                files << url.toLocalFile();
            }
        }
        return files;
    }

    ExportChoice messages_;
};

// The texts from top to bottom. The widget is the only store of the chosen files, so the duplicate
// check, the pickers' start folder and the saved settings all read it through here.
QStringList listed(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        out << list->item(i)->text();
    }
    return out;
}

// The file list with its Add…, Remove and Recent buttons in row `row`.
ExportChoice export_rows(QWidget* page, int row, const settings::Config& cfg) {
    auto* grid = grid_of(page);
    ExportChoice out;
    _lbl(page, QStringLiteral("Export file(s)"), row, 0);
    out.files = new QListWidget;
    out.files->setObjectName(QString::fromLatin1(settings::EXPORT_FILES_KEY));
    out.files->setToolTip(QStringLiteral("The chat exports to backtest; with several, the "
                                         "channels are compared. Add… picks more, Remove drops "
                                         "the selected ones."));
    out.files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    out.files->setFont(app_font(9));
    const int line = QFontMetrics(out.files->font()).lineSpacing();
    // Wide enough for 46 digits and about four lines high. With a line spacing of 15 pixels the
    // height is 4 * (15 + 4) + 6 = 82. The font has to be set before this, as both sizes are
    // measured from it.
    out.files->setFixedSize(QFontMetrics(out.files->font()).horizontalAdvance(QString(46, u'0')),
                            4 * (line + 4) + 6);
    for (const auto& file : settings::read_sources(cfg).export_files) {
        out.files->addItem(QString::fromStdString(file.string()));
    }
    grid->addWidget(padded(out.files, QMargins(10, 5, 4, 5)), row, 1, Qt::AlignLeft);

    auto* buttons = new QWidget;
    auto* column = new QVBoxLayout(buttons);
    column->setContentsMargins(4, 5, 10, 5);
    column->setSpacing(4);
    out.add = side_button(QStringLiteral("Add\u2026"), "add_exports",
                          QStringLiteral("Choose chat export files (result.json, messages.html, "
                                         "*.jsonl) to add to the list."));
    out.add_folder = side_button(QStringLiteral("Folder\u2026"), "export_folder",
                                 QStringLiteral("Add the folder of a Telegram Desktop export."));
    out.remove = side_button(QStringLiteral("Remove"), "remove_exports",
                             QStringLiteral("Remove the selected files from the list."));
    // The lambda copies out as it is now, before add_message_source sets the choice, chat and zone
    // fields. It may therefore use the file list only, which is all add_files needs.
    out.recent = recent_button(texts_at(cfg, RECENT_EXPORTS_KEY), "recent_exports",
                               QStringLiteral("Add a chat export used before."),
                               [out](const QString& path) { out.add_files({path}); });
    for (QWidget* w :
         std::initializer_list<QWidget*>{out.add, out.add_folder, out.remove, out.recent}) {
        column->addWidget(w);
    }
    column->addStretch(1);
    grid->addWidget(buttons, row, 2, Qt::AlignLeft | Qt::AlignTop);
    return out;
}

// The pickers of the file list, files or an export's folder, opening where the last one was; a
// whole-account export picked asks for its chat. Remove takes the selected files away.
void connect_list_buttons(const ExportChoice& out, const QStringList& earlier) {
    // The list is the context object, so the connection ends with it. Cancelling gives an empty
    // result, which leaves both the list and the chat as they were. The start folder comes from
    // the files listed at the click, then from the earlier ones.
    QObject::connect(out.add, &QPushButton::clicked, out.files, [out, earlier] {
        const QStringList chosen = QFileDialog::getOpenFileNames(
            out.files->window(), QStringLiteral("Chat export files"),
            start_folder(listed(out.files) + earlier),
            QStringLiteral("Chat exports (*.json *.jsonl *.html);;All files (*)"));
        if (!chosen.isEmpty()) {
            out.add_files(chosen);
            ask_export_chat(out.files->window(), out);
        }
    });
    QObject::connect(out.add_folder, &QPushButton::clicked, out.files, [out, earlier] {
        const QString folder = QFileDialog::getExistingDirectory(
            out.files->window(), QStringLiteral("Chat export folder"),
            start_folder(listed(out.files) + earlier));
        if (!folder.isEmpty()) {
            out.add_files({folder});
            ask_export_chat(out.files->window(), out);
        }
    });
    QListWidget* files = out.files;
    QPushButton* remove = out.remove;
    // Deleting a QListWidgetItem also takes it out of its list. selectedItems returns a separate
    // list of pointers, so the deletions don't disturb the loop over it.
    QObject::connect(remove, &QPushButton::clicked, files,
                     [files] { qDeleteAll(files->selectedItems()); });
    // Nothing is selected at the start, and the selection signal comes only with a change, so the
    // first state is set by hand.
    remove->setEnabled(false);
    QObject::connect(files, &QListWidget::itemSelectionChanged, remove,
                     [files, remove] { remove->setEnabled(!files->selectedItems().isEmpty()); });
}

} // namespace

// The index alone decides; a box without a selection (-1) counts as the first choice.
bool SourceChoice::second() const { return choice->currentIndex() == 1; }

bool ExportChoice::second() const { return choice->currentIndex() == 1; }

// Gives the files in list order, trimmed and without blank entries. The order is kept in the
// settings as well, since collect_sources stores this result unchanged.
std::vector<std::string> ExportChoice::paths() const {
    std::vector<std::string> out;
    for (const QString& path : listed(files)) {
        if (!path.trimmed().isEmpty()) {
            out.push_back(path.trimmed().toStdString());
        }
    }
    return out;
}

// Appends to the list and never replaces it; a caller that wants a fresh list clears it first, as
// the drop handler does. It changes the widget behind the pointer, which is why it can be const
// and work on a copied ExportChoice.
void ExportChoice::add_files(const QStringList& chosen) const {
    const QStringList present = listed(files);
    for (const QString& path : chosen) {
        // Compares the trimmed text with what the list held before the call. The comparison is
        // exact, so letter case and different spellings of a path count as different files.
        if (!path.trimmed().isEmpty() && !present.contains(path.trimmed())) {
            files->addItem(path.trimmed());
        }
    }
}

// Judges by name alone and doesn't open the file. RESULT.JSON passes because the suffix is lowered
// first; result.json.bak fails, as only the part after the last dot counts. Any existing folder
// passes, whatever it contains.
bool is_export_file(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    return info.isDir() || suffix == QStringLiteral("json") || suffix == QStringLiteral("jsonl") ||
           suffix == QStringLiteral("html");
}

// Call it after the file list has changed, as it works from the list's present content. Only a
// single file is searched for chats; with none or several the chat field is emptied. The dialog is
// modal, so the call returns only once the user has answered.
void ask_export_chat(QWidget* window, const ExportChoice& messages) {
    const std::vector<std::string> files = messages.paths();
    std::vector<run::ExportChat> chats;
    if (files.size() == 1) {
        // Listing reads the whole file once; a large export takes a moment.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            chats = run::list_export_chats(files.front());
        } catch (const run::MessageFileError&) {
            // The run's start reports what is wrong with the file.
        }
        // Comes before the dialog, which would otherwise open under the wait cursor.
        QApplication::restoreOverrideCursor();
    }
    // Reached with no file or several, with a file that can't be read, and with one that lists no
    // chats. Emptying the field keeps a chat picked for an earlier export from being applied to
    // this one.
    if (chats.empty()) {
        messages.chat->clear();
        return;
    }
    // The dialog is given the chat now in the field. Cancelling leaves that text in place, even if
    // it was chosen for another file.
    ExportChatDialog dialog(chats, messages.chat->text().trimmed(), window);
    if (dialog.exec() == QDialog::Accepted) {
        messages.chat->setText(dialog.choice());
    }
}

// Fills five rows from path_row_at on: with 10, the file list is in row 10, its help in 11, the
// chat in 12, the zone in 13 and their help in 14. These must be free in the grid, and choice_row
// must lie outside them and telegram_rows, or the box would hide itself.
ExportChoice add_message_source(QWidget* page, const settings::Config& cfg, int choice_row,
                                int path_row_at, const std::vector<int>& telegram_rows) {
    auto* grid = grid_of(page);
    ExportChoice out = export_rows(page, path_row_at, cfg);
    _lbl(page, QStringLiteral("Messages from"), choice_row, 0);
    out.choice = choice_box({QStringLiteral("Telegram group"), QStringLiteral("Chat export file")},
                            text_at(cfg, settings::MESSAGE_SOURCE_KEY) == settings::EXPORT_VALUE,
                            settings::MESSAGE_SOURCE_KEY);
    out.choice->setToolTip(QStringLiteral("Read the messages from the Telegram group, or from "
                                          "chat export files on this computer."));
    grid->addWidget(padded(out.choice, QMargins(10, 5, 10, 5)), choice_row, 1, Qt::AlignLeft);

    auto* help = help_text(QStringLiteral(
        "A Telegram Desktop export of a chat or of the whole account: result.json,\n"
        "messages.html or the export's folder; or a JSON-lines file. Drop files onto the\n"
        "window to choose them; with several files the channels are compared one after\n"
        "another. No API data is needed."));
    grid->addWidget(padded(help, QMargins(12, 2, 12, 8)), path_row_at + 1, 0, 1, 4, Qt::AlignLeft);
    _lbl(page, QStringLiteral("Chat"), path_row_at + 2, 0);
    out.chat = text_field(text_at(cfg, settings::EXPORT_CHAT_KEY), 28);
    out.chat->setObjectName(QString::fromLatin1(settings::EXPORT_CHAT_KEY));
    out.chat->setToolTip(QStringLiteral("The chat of a whole-account export, by its name or ID, "
                                        "e.g. Gold Room; empty for a single chat's export."));
    grid->addWidget(padded(out.chat, QMargins(10, 5, 10, 5)), path_row_at + 2, 1, Qt::AlignLeft);
    _lbl(page, QStringLiteral("Export zone"), path_row_at + 3, 0);
    out.zone = text_field(text_at(cfg, settings::EXPORT_TZ_KEY), 16);
    out.zone->setObjectName(QString::fromLatin1(settings::EXPORT_TZ_KEY));
    out.zone->setToolTip(QStringLiteral("The zone of the computer that made the export: hours "
                                        "from UTC (+2, -5) or a name such as Europe/Berlin; empty: "
                                        "UTC."));
    grid->addWidget(padded(out.zone, QMargins(10, 5, 10, 5)), path_row_at + 3, 1, Qt::AlignLeft);
    auto* options_help = help_text(QStringLiteral(
        "Chat: the chat of a whole-account export, by name or ID (asked for when it is picked).\n"
        "Export zone: the zone of the computer that made the export, for exports older than\n"
        "Telegram Desktop 3.7.6 and for HTML times in summer: hours from UTC (+2, -5) or a\n"
        "name such as Europe/Berlin. Empty: UTC."));
    grid->addWidget(padded(options_help, QMargins(12, 2, 12, 14)), path_row_at + 4, 0, 1, 4,
                    Qt::AlignLeft);
    // Waits until the chat field exists: the handlers copy out, and ask_export_chat writes to that
    // field through the copy.
    connect_list_buttons(out, texts_at(cfg, RECENT_EXPORTS_KEY));
    // Comes last, because the rows' widgets are gathered from the grid as it stands now. The
    // widgets of telegram_rows must have been added before this function is called.
    follow_choice(out.choice, row_widgets(grid, telegram_rows),
                  row_widgets(grid, {path_row_at, path_row_at + 1, path_row_at + 2, path_row_at + 3,
                                     path_row_at + 4}));
    return out;
}

// Uses five rows: the heading at first_row, then the choice, the folder, the time-zone offset and
// its help text. The offset field goes back through tz_entry, apart from the returned
// SourceChoice, and collect_sources needs both.
SourceChoice add_price_source(QWidget* page, const settings::Config& cfg, int first_row,
                              QLineEdit*& tz_entry) {
    auto* grid = grid_of(page);
    _section(page, QStringLiteral("PRICE DATA"), first_row);
    const int row = first_row + 2;
    SourceChoice out;
    _lbl(page, QStringLiteral("Price folder"), row, 0);
    out.path = text_field(text_at(cfg, settings::PRICE_FOLDER_KEY), 42);
    out.path->setObjectName(QString::fromLatin1(settings::PRICE_FOLDER_KEY));
    out.path->setToolTip(QStringLiteral("The folder of your own price files (CSV or TXT, any "
                                        "common layout), e.g. /home/me/prices."));
    grid->addWidget(padded(out.path, QMargins(10, 5, 4, 5)), row, 1, Qt::AlignLeft);
    out.browse = side_button(QStringLiteral("Browse\u2026"), "browse_price_folder",
                             QStringLiteral("Choose the price folder."));
    const QStringList earlier = texts_at(cfg, RECENT_PRICE_FOLDERS_KEY);
    // The handlers take this pointer alone and not out, whose choice box isn't set yet at this
    // point.
    QLineEdit* path = out.path;
    out.recent = recent_button(earlier, "recent_price_folders",
                               QStringLiteral("Choose a price folder used before."),
                               [path](const QString& folder) { path->setText(folder); });
    grid->addWidget(row_of({out.browse, out.recent}, QMargins(4, 5, 10, 5), 4), row, 2,
                    Qt::AlignLeft);

    _lbl(page, QStringLiteral("Candles from"), first_row + 1, 0);
    out.choice = choice_box(
        {QStringLiteral("Download 1-minute candles"), QStringLiteral("Price files in a folder")},
        text_at(cfg, settings::PRICE_SOURCE_KEY) == settings::FOLDER_VALUE,
        settings::PRICE_SOURCE_KEY);
    out.choice->setToolTip(QStringLiteral("Download the period's 1-minute gold candles, or read "
                                          "the price files of a folder."));
    grid->addWidget(padded(out.choice, QMargins(10, 5, 10, 5)), first_row + 1, 1, Qt::AlignLeft);

    _lbl(page, QStringLiteral("Time-zone offset"), first_row + 3, 0);
    const QString offset = text_at(cfg, settings::FOLDER_TZ_OFFSET_KEY);
    // An unset offset is shown as "0". collect_sources leaves a plain "0" out again, so opening
    // and saving the page doesn't add the key.
    tz_entry = text_field(offset.isEmpty() ? QStringLiteral("0") : offset, 16);
    tz_entry->setObjectName(QString::fromLatin1(settings::FOLDER_TZ_OFFSET_KEY));
    tz_entry->setToolTip(QStringLiteral("Hours the price files' times are ahead of UTC, e.g. +2 "
                                        "or -5, 0 for UTC; or the zone their clock shows, e.g. "
                                        "Europe/Athens."));
    grid->addWidget(padded(tz_entry, QMargins(10, 5, 10, 5)), first_row + 3, 1, Qt::AlignLeft);
    auto* help =
        help_text(QStringLiteral("The files' time zone: hours from UTC, e.g. +2, or a zone "
                                 "name such as Europe/Athens. Nothing is downloaded."));
    grid->addWidget(padded(help, QMargins(12, 2, 12, 4)), first_row + 4, 0, 1, 4, Qt::AlignLeft);

    QObject::connect(out.browse, &QPushButton::clicked, path, [path, earlier] {
        const QString chosen =
            QFileDialog::getExistingDirectory(path->window(), QStringLiteral("Price folder"),
                                              start_folder(QStringList{path->text()} + earlier));
        if (!chosen.isEmpty()) {
            path->setText(chosen);
        }
    });
    // Downloading has no rows of its own, so the first set is empty. The rows with the folder, the
    // offset and its help appear only for price files; the heading and the choice box always stay.
    follow_choice(out.choice, {}, row_widgets(grid, {row, first_row + 3, first_row + 4}));
    return out;
}

// Writes only what differs from the defaults: a first choice or an empty field adds no key. Keys
// already in out are not removed, so out has to come without old values of these settings. cfg is
// read only for the earlier recent paths.
void collect_sources(settings::Config& out, const settings::Config& cfg,
                     const ExportChoice& messages, const SourceChoice& prices,
                     const QLineEdit* tz_entry) {
    if (messages.second()) {
        out[settings::MESSAGE_SOURCE_KEY] = settings::EXPORT_VALUE;
    }
    // Stored even while the Telegram group is chosen, so the list is still there after switching
    // back. The chat, the zone and the price folder are kept in the same way.
    if (const auto files = messages.paths(); !files.empty()) {
        out[settings::EXPORT_FILES_KEY] = files;
    }
    for (const auto& [key, entry] : {std::pair{settings::EXPORT_CHAT_KEY, messages.chat},
                                     std::pair{settings::EXPORT_TZ_KEY, messages.zone}}) {
        if (const std::string text = entry->text().trimmed().toStdString(); !text.empty()) {
            out[key] = text;
        }
    }
    if (prices.second()) {
        out[settings::PRICE_SOURCE_KEY] = settings::FOLDER_VALUE;
    }
    const QString folder = prices.path->text().trimmed();
    if (!folder.isEmpty()) {
        out[settings::PRICE_FOLDER_KEY] = folder.toStdString();
    }
    const std::string offset = tz_entry->text().trimmed().toStdString();
    // Here the offset is remembered for the field, whichever price source is chosen. The "0" the
    // field shows by default counts as not set.
    if (!offset.empty() && offset != "0") {
        out[settings::FOLDER_TZ_OFFSET_KEY] = offset;
    }
    // Here the offset is the one in force, written only for price files and then always. "+2"
    // gives "+2" under both keys; an empty field gives "0" here and nothing under the folder's own
    // key.
    if (prices.second()) {
        out["tz_offset"] = offset.empty() ? "0" : offset;
    }
    // Puts the paths in use ahead of those in cfg and stores the result under the same key, from
    // which the Recent menus are filled when the page is next built. With nothing to remember the
    // key is left out.
    const auto remember = [&](const char* key, const QStringList& in_use) {
        const settings::Config list = recent_list(in_use, texts_at(cfg, key));
        if (!list.empty()) {
            out[key] = list;
        }
    };
    remember(RECENT_EXPORTS_KEY, listed(messages.files));
    // An empty folder field adds nothing, but the earlier folders are still carried over.
    remember(RECENT_PRICE_FOLDERS_KEY, folder.isEmpty() ? QStringList{} : QStringList{folder});
}

// Needs a finished ExportChoice, with its list, choice box and chat field set, because the filter
// keeps a copy. The window owns the filter and deletes it with itself. Without setAcceptDrops Qt
// would send the window no drag events to filter.
void accept_dropped_exports(QWidget* window, const ExportChoice& messages) {
    window->setAcceptDrops(true);
    window->installEventFilter(new ExportDropFilter(window, messages));
}

} // namespace orvex::app
