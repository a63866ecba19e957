#include "app/source_choice.h"

#include "app/page_layout.h"
#include "app/style.h"
#include "settings/sources.h"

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
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QStringLiteral("json") || suffix == QStringLiteral("jsonl");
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

    auto* help = help_text(
        QStringLiteral("A Telegram Desktop chat export (result.json) or a JSON-lines file.\n"
                       "Drop files onto the window to choose them; with several files the\n"
                       "channels are compared one after another. No API data is needed."));
    grid->addWidget(padded(help, QMargins(12, 2, 12, 14)), path_row_at + 1, 0, 1, 4, Qt::AlignLeft);

    QLineEdit* path = out.path;
    QObject::connect(out.browse, &QPushButton::clicked, path, [path] {
        const QStringList chosen = QFileDialog::getOpenFileNames(
            path->window(), QStringLiteral("Chat export files"), QString(),
            QStringLiteral("Chat exports (*.json *.jsonl);;All files (*)"));
        if (!chosen.isEmpty()) {
            path->setText(chosen.join(PATH_SEPARATOR));
        }
    });
    follow_choice(out.choice, row_widgets(grid, telegram_rows),
                  row_widgets(grid, {path_row_at, path_row_at + 1}));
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
