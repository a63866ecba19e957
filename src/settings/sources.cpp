#include "settings/sources.h"

#include <dirent.h>
#include <fstream>

namespace orvex::settings {

namespace {

std::string text_at(const Config& cfg, const char* key) {
    const auto it = cfg.find(key);
    return it != cfg.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A list of paths, or one path given as a text.
std::vector<std::filesystem::path> paths_at(const Config& cfg, const char* key) {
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

} // namespace

Sources read_sources(const Config& cfg) {
    Sources out;
    if (text_at(cfg, MESSAGE_SOURCE_KEY) == EXPORT_VALUE) {
        out.messages = MessageSource::ExportFiles;
    }
    out.export_files = paths_at(cfg, EXPORT_FILES_KEY);
    out.export_chat = text_at(cfg, EXPORT_CHAT_KEY);
    if (text_at(cfg, PRICE_SOURCE_KEY) == FOLDER_VALUE) {
        out.prices = PriceSource::Folder;
    }
    out.price_folder = text_at(cfg, PRICE_FOLDER_KEY);
    return out;
}

std::vector<std::string> check_sources(const Sources& sources) {
    std::vector<std::string> errors;
    if (sources.messages == MessageSource::ExportFiles) {
        if (sources.export_files.empty()) {
            errors.emplace_back("No chat export file chosen.");
        }
        for (const auto& file : sources.export_files) {
            std::error_code ec;
            const bool folder = std::filesystem::is_directory(file, ec);
            if (!folder && !std::filesystem::is_regular_file(file, ec)) {
                errors.push_back("Chat export file not found: " + file.string());
            } else if (folder ? !readable_folder(file) : !readable_file(file)) {
                errors.push_back("Chat export file cannot be read: " + file.string());
            }
        }
    }
    if (sources.prices == PriceSource::Folder) {
        std::error_code ec;
        if (sources.price_folder.empty()) {
            errors.emplace_back("No price folder chosen.");
        } else if (!std::filesystem::is_directory(sources.price_folder, ec)) {
            errors.push_back("Price folder not found: " + sources.price_folder.string());
        } else if (!readable_folder(sources.price_folder)) {
            errors.push_back("Price folder cannot be read: " + sources.price_folder.string());
        }
    }
    return errors;
}

} // namespace orvex::settings
