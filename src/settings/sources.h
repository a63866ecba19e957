#pragma once

#include "settings/config.h"

#include <filesystem>
#include <string>
#include <vector>

namespace orvex::settings {

// Where a run's messages come from: the Telegram group, or chat export files read from disk.
enum class MessageSource { Telegram, ExportFiles };
// Where a run's candles come from: downloaded for the period, or the price files of a folder.
enum class PriceSource { Download, Folder };

// The settings keys of the sources; absent keys mean the Telegram group and the download.
inline constexpr const char* MESSAGE_SOURCE_KEY = "message_source";
inline constexpr const char* EXPORT_FILES_KEY = "export_files";
inline constexpr const char* PRICE_SOURCE_KEY = "price_source";
inline constexpr const char* PRICE_FOLDER_KEY = "price_folder";
// The chat of a whole-account export (its name or id), and the zone of the machine that made an
// export whose times are local.
inline constexpr const char* EXPORT_CHAT_KEY = "export_chat";
inline constexpr const char* EXPORT_TZ_KEY = "export_tz";
// The time-zone offset typed for the price folder; tz_offset holds it while the folder is chosen.
inline constexpr const char* FOLDER_TZ_OFFSET_KEY = "price_tz_offset";
// The values of the two choices as the settings file stores them.
inline constexpr const char* TELEGRAM_VALUE = "telegram";
inline constexpr const char* EXPORT_VALUE = "export";
inline constexpr const char* DOWNLOAD_VALUE = "download";
inline constexpr const char* FOLDER_VALUE = "folder";

struct Sources {
    MessageSource messages = MessageSource::Telegram;
    // Files or export folders.
    std::vector<std::filesystem::path> export_files;
    std::string export_chat; // empty: the export's only chat with messages
    PriceSource prices = PriceSource::Download;
    std::filesystem::path price_folder;
};

// Reads the two choices and their paths; texts other than the stored values count as absent.
Sources read_sources(const Config& cfg);

// A Start check's line and the settings key of the field it names.
struct FieldError {
    std::string key;
    std::string text;
};

// One line for each chosen file or folder that is missing or cannot be read, and for a price
// folder without a CSV or TXT file; an export may be given as its folder.
std::vector<FieldError> check_sources(const Sources& sources);

} // namespace orvex::settings
