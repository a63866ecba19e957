/*
 * Reads the chosen message and price sources from the settings and checks that the paths behind
 * them can be used. read_sources turns the config into a Sources value without touching the disk;
 * check_sources takes that value, probes the file system and ties each problem to the settings key
 * it belongs to. The two share nothing else, so a check reflects the disk at the moment of its
 * call.
 */
#include "settings/sources.h"

#include <cctype>
#include <dirent.h>
#include <fstream>

namespace orvex::settings {

namespace {

// A missing key and a value of another type both give an empty text, so callers need no test for
// either.
std::string text_at(const Config& cfg, const char* key) {
    const auto it = cfg.find(key);
    return it != cfg.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A list of paths, or one path given as a text.
std::vector<std::filesystem::path> paths_at(const Config& cfg, const char* key) {
    // Order and duplicates are kept, empty texts and items that are no strings dropped: ["a.json",
    // "", 5] gives the one path a.json.
    std::vector<std::filesystem::path> out;
    const auto it = cfg.find(key);
    if (it == cfg.end()) {
        return out;
    }
    if (it->is_string() && !it->get<std::string>().empty()) {
        out.emplace_back(it->get<std::string>());
    }
    if (it->is_array()) {
        for (const auto& item : *it) {
            if (item.is_string() && !item.get<std::string>().empty()) {
                out.emplace_back(item.get<std::string>());
            }
        }
    }
    return out;
}

// Tests access by really opening the file; nothing is read, so an empty file passes.
bool readable_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return in.is_open();
}

bool readable_folder(const std::filesystem::path& path) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        return false;
    }
    ::closedir(dir);
    return true;
}

// Whether the folder holds a file whose name ends in .csv or .txt, in any letter case.
bool holds_price_file(const std::filesystem::path& folder) {
    // The error_code overloads keep a failed listing from throwing: the loop ends and the answer
    // is false. Entries of subfolders are not looked at.
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string suffix = it->path().extension().string();
        for (char& c : suffix) {
            // tolower is undefined for negative values other than EOF, hence the step through
            // unsigned char.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // A folder may be named "old.csv" too, so the name alone does not decide.
        if ((suffix == ".csv" || suffix == ".txt") && !it->is_directory(ec)) {
            return true;
        }
    }
    return false;
}

} // namespace

Sources read_sources(const Config& cfg) {
    Sources out;
    if (text_at(cfg, MESSAGE_SOURCE_KEY) == EXPORT_VALUE) {
        out.messages = MessageSource::ExportFiles;
    }
    // Paths are filled in whichever source is chosen; check_sources looks only at those of the
    // chosen one.
    out.export_files = paths_at(cfg, EXPORT_FILES_KEY);
    out.export_chat = text_at(cfg, EXPORT_CHAT_KEY);
    if (text_at(cfg, PRICE_SOURCE_KEY) == FOLDER_VALUE) {
        out.prices = PriceSource::Folder;
    }
    out.price_folder = text_at(cfg, PRICE_FOLDER_KEY);
    return out;
}

std::vector<FieldError> check_sources(const Sources& sources) {
    std::vector<FieldError> errors;
    if (sources.messages == MessageSource::ExportFiles) {
        const auto fail = [&](std::string text) {
            errors.push_back({EXPORT_FILES_KEY, std::move(text)});
        };
        if (sources.export_files.empty()) {
            fail("No chat export file chosen.");
        }
        for (const auto& file : sources.export_files) {
            std::error_code ec;
            // With an error_code a failed lookup gives false instead of throwing, so such a path
            // ends up reported as not found.
            const bool folder = std::filesystem::is_directory(file, ec);
            if (!folder && !std::filesystem::is_regular_file(file, ec)) {
                fail("Chat export file not found: " + file.string());
            } else if (folder ? !readable_folder(file) : !readable_file(file)) {
                fail("Chat export file cannot be read: " + file.string());
            }
        }
    }
    if (sources.prices == PriceSource::Folder) {
        const auto fail = [&](std::string text) {
            errors.push_back({PRICE_FOLDER_KEY, std::move(text)});
        };
        const std::filesystem::path& folder = sources.price_folder;
        std::error_code ec;
        // At most one line is reported for the folder. holds_price_file also answers false when
        // the listing fails, so readability has to be settled before it for the message to be
        // right.
        if (folder.empty()) {
            fail("No price folder chosen.");
        } else if (!std::filesystem::is_directory(folder, ec)) {
            fail("Price folder not found: " + folder.string());
        } else if (!readable_folder(folder)) {
            fail("Price folder cannot be read: " + folder.string());
        } else if (!holds_price_file(folder)) {
            fail("Price folder holds no CSV or TXT file: " + folder.string());
        }
    }
    return errors;
}

} // namespace orvex::settings
