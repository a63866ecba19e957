#include "app/source_choice.h"

#include "app/export_chat_dialog.h"
#include "app/page_layout.h"
#include "app/style.h"
#include "run/message_file.h"
#include "settings/sources.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

namespace orvex::app {

namespace {

constexpr QLatin1StringView PATH_SEPARATOR("; ");

QString text_at(const settings::Config& cfg, const char* key) {
    const auto it = cfg.find(key);
    return it != cfg.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                              : QString();
}

QComboBox* choice_box(const QStringList& options, bool second, const char* name) {
    QComboBox* box = selector(options);
    box->setObjectName(QString::fromLatin1(name));
    box->setCurrentIndex(second ? 1 : 0);
    return box;
}

QLineEdit* named_field(const QString& text, int width_chars, const char* name) {
    QLineEdit* entry = text_field(text, width_chars);
    entry->setObjectName(QString::fromLatin1(name));
    return entry;
}

// Every widget of the grid's rows.
std::vector<QWidget*> row_widgets(QGridLayout* grid, const std::vector<int>& rows) {
    std::vector<QWidget*> out;
    for (int i = 0; i < grid->count(); ++i) {
        int row = 0, col = 0, row_span = 0, col_span = 0;
        grid->getItemPosition(i, &row, &col, &row_span, &col_span);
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
    auto apply = [box, first_rows, second_rows](int index) {
        for (QWidget* w : first_rows) {
            w->setVisible(index == 0);
        }
        for (QWidget* w : second_rows) {
            w->setVisible(index == 1);
        }
        box->setCurrentIndex(index);
    };
    apply(box->currentIndex());
    QObject::connect(box, &QComboBox::currentIndexChanged, box, apply);
}

// The path field and its picker button in one row.
SourceChoice path_row(QWidget* page, int row, const QString& label, const QString& text,
                      const char* name) {
    auto* grid = grid_of(page);
    SourceChoice out;
    _lbl(page, label, row, 0);
    out.path = named_field(text, 42, name);
    grid->addWidget(padded(out.path, QMargins(10, 5, 4, 5)), row, 1, Qt::AlignLeft);
    out.browse = new QPushButton(QStringLiteral("Browse…"));
    out.browse->setObjectName(QString::fromLatin1(name) + QStringLiteral("_browse"));
    set_button_style(out.browse, ButtonStyle::Dim, 5);
    grid->addWidget(padded(out.browse, QMargins(4, 5, 10, 5)), row, 2, Qt::AlignLeft);
    return out;
}

class ExportDropFilter : public QObject {
public:
    ExportDropFilter(QObject* parent, SourceChoice messages)
        : QObject(parent), messages_(messages) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent()) {
            return false;
        }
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
                messages_.path->setText(files.join(PATH_SEPARATOR));
                messages_.choice->setCurrentIndex(1);
                drop->acceptProposedAction();
                ask_export_chat(messages_.path->window(), messages_);
            }
            return true;
        }
        return false;
    }

private:
    static QStringList dropped_exports(const QMimeData* data) {
        QStringList files;
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile() && is_export_file(url.toLocalFile())) {
                files << url.toLocalFile();
            }
        }
        return files;
    }

    SourceChoice messages_;
};

} // namespace

bool SourceChoice::second() const { return choice->currentIndex() == 1; }

std::vector<std::string> SourceChoice::paths() const {
    std::vector<std::string> out;
    for (const QString& part : path->text().split(u';', Qt::SkipEmptyParts)) {
        if (!part.trimmed().isEmpty()) {
            out.push_back(part.trimmed().toStdString());
        }
    }
    return out;
}

bool is_export_file(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    return info.isDir() || suffix == QStringLiteral("json") || suffix == QStringLiteral("jsonl") ||
           suffix == QStringLiteral("html");
}

void ask_export_chat(QWidget* window, const SourceChoice& messages) {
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
        QApplication::restoreOverrideCursor();
    }
    if (chats.empty()) {
        messages.chat->clear();
        return;
    }
    ExportChatDialog dialog(chats, messages.chat->text().trimmed(), window);
    if (dialog.exec() == QDialog::Accepted) {
        messages.chat->setText(dialog.choice());
    }
}

SourceChoice add_message_source(QWidget* page, const settings::Config& cfg, int choice_row,
                                int path_row_at, const std::vector<int>& telegram_rows) {
    auto* grid = grid_of(page);
    QStringList files;
    const auto stored = cfg.find(settings::EXPORT_FILES_KEY);
    if (stored != cfg.end()) {
        for (const auto& file : settings::read_sources(cfg).export_files) {
            files << QString::fromStdString(file.string());
        }
    }
    SourceChoice out = path_row(page, path_row_at, QStringLiteral("Export file(s)"),
                                files.join(PATH_SEPARATOR), settings::EXPORT_FILES_KEY);
    _lbl(page, QStringLiteral("Messages from"), choice_row, 0);
    out.choice = choice_box({QStringLiteral("Telegram group"), QStringLiteral("Chat export file")},
                            text_at(cfg, settings::MESSAGE_SOURCE_KEY) == settings::EXPORT_VALUE,
                            settings::MESSAGE_SOURCE_KEY);
    grid->addWidget(padded(out.choice, QMargins(10, 5, 10, 5)), choice_row, 1, Qt::AlignLeft);

    out.browse_folder = new QPushButton(QStringLiteral("Folder…"));
    out.browse_folder->setObjectName(QStringLiteral("export_folder"));
    set_button_style(out.browse_folder, ButtonStyle::Dim, 5);
    grid->addWidget(padded(out.browse_folder, QMargins(4, 5, 10, 5)), path_row_at, 3,
                    Qt::AlignLeft);
    auto* help = help_text(QStringLiteral(
        "A Telegram Desktop export of a chat or of the whole account: result.json,\n"
        "messages.html or the export's folder; or a JSON-lines file. Drop files onto the\n"
        "window to choose them; with several files the channels are compared one after\n"
        "another. No API data is needed."));
    grid->addWidget(padded(help, QMargins(12, 2, 12, 8)), path_row_at + 1, 0, 1, 4, Qt::AlignLeft);

    _lbl(page, QStringLiteral("Chat"), path_row_at + 2, 0);
    out.chat = named_field(text_at(cfg, settings::EXPORT_CHAT_KEY), 28, settings::EXPORT_CHAT_KEY);
    grid->addWidget(padded(out.chat, QMargins(10, 5, 10, 5)), path_row_at + 2, 1, Qt::AlignLeft);
    _lbl(page, QStringLiteral("Export zone"), path_row_at + 3, 0);
    out.zone = named_field(text_at(cfg, settings::EXPORT_TZ_KEY), 16, settings::EXPORT_TZ_KEY);
    grid->addWidget(padded(out.zone, QMargins(10, 5, 10, 5)), path_row_at + 3, 1, Qt::AlignLeft);
    auto* options_help = help_text(QStringLiteral(
        "Chat: the chat of a whole-account export, by name or ID (asked for when it is picked).\n"
        "Export zone: the zone of the computer that made the export, for exports older than\n"
        "Telegram Desktop 3.7.6 and for HTML times in summer: hours from UTC (+2, -5) or a\n"
        "name such as Europe/Berlin. Empty: UTC."));
    grid->addWidget(padded(options_help, QMargins(12, 2, 12, 14)), path_row_at + 4, 0, 1, 4,
                    Qt::AlignLeft);

    const SourceChoice chosen = out;
    QObject::connect(out.browse, &QPushButton::clicked, out.path, [chosen] {
        const QStringList picked = QFileDialog::getOpenFileNames(
            chosen.path->window(), QStringLiteral("Chat export files"), QString(),
            QStringLiteral("Chat exports (*.json *.jsonl *.html);;All files (*)"));
        if (!picked.isEmpty()) {
            chosen.path->setText(picked.join(PATH_SEPARATOR));
            ask_export_chat(chosen.path->window(), chosen);
        }
    });
    QObject::connect(out.browse_folder, &QPushButton::clicked, out.path, [chosen] {
        const QString folder = QFileDialog::getExistingDirectory(
            chosen.path->window(), QStringLiteral("Chat export folder"), QString());
        if (!folder.isEmpty()) {
            chosen.path->setText(folder);
            ask_export_chat(chosen.path->window(), chosen);
        }
    });
    follow_choice(out.choice, row_widgets(grid, telegram_rows),
                  row_widgets(grid, {path_row_at, path_row_at + 1, path_row_at + 2, path_row_at + 3,
                                     path_row_at + 4}));
    return out;
}

SourceChoice add_price_source(QWidget* page, const settings::Config& cfg, int first_row,
                              QLineEdit*& tz_entry) {
    auto* grid = grid_of(page);
    _section(page, QStringLiteral("PRICE DATA"), first_row);
    SourceChoice out =
        path_row(page, first_row + 2, QStringLiteral("Price folder"),
                 text_at(cfg, settings::PRICE_FOLDER_KEY), settings::PRICE_FOLDER_KEY);
    _lbl(page, QStringLiteral("Candles from"), first_row + 1, 0);
    out.choice = choice_box(
        {QStringLiteral("Download 1-minute candles"), QStringLiteral("Price files in a folder")},
        text_at(cfg, settings::PRICE_SOURCE_KEY) == settings::FOLDER_VALUE,
        settings::PRICE_SOURCE_KEY);
    grid->addWidget(padded(out.choice, QMargins(10, 5, 10, 5)), first_row + 1, 1, Qt::AlignLeft);

    _lbl(page, QStringLiteral("Time-zone offset"), first_row + 3, 0);
    const QString offset = text_at(cfg, settings::FOLDER_TZ_OFFSET_KEY);
    tz_entry = named_field(offset.isEmpty() ? QStringLiteral("0") : offset, 6,
                           settings::FOLDER_TZ_OFFSET_KEY);
    grid->addWidget(padded(tz_entry, QMargins(10, 5, 10, 5)), first_row + 3, 1, Qt::AlignLeft);
    auto* help = help_text(QStringLiteral("The files' time zone in hours from UTC, e.g. +2 for "
                                          "broker time UTC+2. Nothing is downloaded."));
    grid->addWidget(padded(help, QMargins(12, 2, 12, 4)), first_row + 4, 0, 1, 4, Qt::AlignLeft);

    QLineEdit* path = out.path;
    QObject::connect(out.browse, &QPushButton::clicked, path, [path] {
        const QString chosen = QFileDialog::getExistingDirectory(
            path->window(), QStringLiteral("Price folder"), path->text());
        if (!chosen.isEmpty()) {
            path->setText(chosen);
        }
    });
    follow_choice(out.choice, {}, row_widgets(grid, {first_row + 2, first_row + 3, first_row + 4}));
    return out;
}

void collect_sources(settings::Config& out, const SourceChoice& messages,
                     const SourceChoice& prices, const QLineEdit* tz_entry) {
    if (messages.second()) {
        out[settings::MESSAGE_SOURCE_KEY] = settings::EXPORT_VALUE;
    }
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
    if (const std::string folder = prices.path->text().trimmed().toStdString(); !folder.empty()) {
        out[settings::PRICE_FOLDER_KEY] = folder;
    }
    const std::string offset = tz_entry->text().trimmed().toStdString();
    if (!offset.empty() && offset != "0") {
        out[settings::FOLDER_TZ_OFFSET_KEY] = offset;
    }
    if (prices.second()) {
        out["tz_offset"] = offset.empty() ? "0" : offset;
    }
}

void accept_dropped_exports(QWidget* window, const SourceChoice& messages) {
    window->setAcceptDrops(true);
    window->installEventFilter(new ExportDropFilter(window, messages));
}

} // namespace orvex::app
