#pragma once

#include "settings/config.h"

#include <QString>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace orvex::app {

// A choice between two sources, and the path field with its picker that the second one needs.
struct SourceChoice {
    QComboBox* choice = nullptr;
    QLineEdit* path = nullptr;
    QPushButton* browse = nullptr;
    // Chat exports only: the picker of an export folder, the chat of a whole-account export and
    // the zone of the machine that made the export.
    QPushButton* browse_folder = nullptr;
    QLineEdit* chat = nullptr;
    QLineEdit* zone = nullptr;

    bool second() const;
    // The field's paths; several are separated by ";".
    std::vector<std::string> paths() const;
};

// The Group tab's choice between the Telegram group and chat export files: the choice in row
// choice_row, the file field, its help and the Chat and Export zone fields from path_row on;
// telegram_rows show only with the group chosen. The choice and the fields are named
// "message_source", "export_files", "export_chat" and "export_tz". A whole-account export picked
// asks for its chat.
SourceChoice add_message_source(QWidget* page, const settings::Config& cfg, int choice_row,
                                int path_row, const std::vector<int>& telegram_rows);

// The Data tab's choice between the download and a folder of price files, with the folder's
// time-zone offset field (tz_entry), from row first_row on. The choice and the fields are named
// "price_source", "price_folder" and "price_tz_offset".
SourceChoice add_price_source(QWidget* page, const settings::Config& cfg, int first_row,
                              QLineEdit*& tz_entry);

// Writes the chosen sources into out; the keys of choices at their defaults and of empty fields
// stay absent. The run's tz_offset is the folder's offset while the folder is chosen, else "0".
void collect_sources(settings::Config& out, const SourceChoice& messages,
                     const SourceChoice& prices, const QLineEdit* tz_entry);

// Lets chat export files and folders dropped onto the window choose the export as the message
// source.
void accept_dropped_exports(QWidget* window, const SourceChoice& messages);

// True for what the chat export choice reads: a .json, .jsonl or .html file, or a folder.
bool is_export_file(const QString& path);

// For a whole-account export as the only file chosen, shows its chats and writes the one chosen
// into the Chat field; for any other choice, empties the field.
void ask_export_chat(QWidget* window, const SourceChoice& messages);

} // namespace orvex::app
