#pragma once

#include "settings/config.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class QWidget;

namespace orvex::app {

// How many files and folders the Recent lists keep.
inline constexpr int RECENT_LIMIT = 6;

// The settings keys of the Recent lists (optional; lists of paths, the newest first).
inline constexpr const char* RECENT_EXPORTS_KEY = "recent_exports";
inline constexpr const char* RECENT_PRICE_FOLDERS_KEY = "recent_price_folders";

// The Data tab's choice between the download and a folder of price files: the folder's field,
// its picker and the Recent menu of folders used before.
struct SourceChoice {
    QComboBox* choice = nullptr;
    QLineEdit* path = nullptr;
    QPushButton* browse = nullptr;
    QToolButton* recent = nullptr;

    bool second() const;
};

// The Group tab's choice between the Telegram group and chat export files: the files (or export
// folders) as a list, the buttons that add and remove them, the Recent menu of files read
// before, and the chat of a whole-account export and the zone of the machine that made the
// export.
struct ExportChoice {
    QComboBox* choice = nullptr;
    QListWidget* files = nullptr;
    QPushButton* add = nullptr;
    QPushButton* add_folder = nullptr;
    QPushButton* remove = nullptr;
    QToolButton* recent = nullptr;
    QLineEdit* chat = nullptr;
    QLineEdit* zone = nullptr;

    bool second() const;
    std::vector<std::string> paths() const;
    // Appends the files not listed yet.
    void add_files(const QStringList& chosen) const;
};

// The Group tab's message source: the choice in row choice_row, the file list, its help and the
// Chat and Export zone fields from path_row on; telegram_rows show only with the group chosen.
// The choice and the fields are named "message_source", "export_files", "export_chat" and
// "export_tz". A whole-account export picked asks for its chat.
ExportChoice add_message_source(QWidget* page, const settings::Config& cfg, int choice_row,
                                int path_row, const std::vector<int>& telegram_rows);

// The Data tab's choice between the download and a folder of price files, with the folder's
// time-zone offset field (tz_entry), from row first_row on. The choice and the fields are named
// "price_source", "price_folder" and "price_tz_offset".
SourceChoice add_price_source(QWidget* page, const settings::Config& cfg, int first_row,
                              QLineEdit*& tz_entry);

// Writes the chosen sources and the Recent lists (the paths in the fields first, then the
// earlier ones of cfg) into out; the keys of choices at their defaults and of empty fields stay
// absent. The run's
// tz_offset is the folder's offset while the folder is chosen, else "0".
void collect_sources(settings::Config& out, const settings::Config& cfg,
                     const ExportChoice& messages, const SourceChoice& prices,
                     const QLineEdit* tz_entry);

// Lets chat export files and folders dropped onto the window choose the export as the message
// source.
void accept_dropped_exports(QWidget* window, const ExportChoice& messages);

// True for what the chat export choice reads: a .json, .jsonl or .html file, or a folder.
bool is_export_file(const QString& path);

// For a whole-account export as the only file chosen, shows its chats and writes the one chosen
// into the Chat field; for any other choice, empties the field.
void ask_export_chat(QWidget* window, const ExportChoice& messages);

} // namespace orvex::app
