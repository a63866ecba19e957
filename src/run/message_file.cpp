/*
 * Finds out what kind of export a path holds and passes it to the matching reader. A folder is
 * first narrowed to one file, then the file's first significant character decides between JSON and
 * HTML, whatever the file's extension. The JSON readers work on the mapped bytes, while the HTML
 * reader gets the path.
 */
#include "run/message_file.h"

#include "run/exports/mapped_file.h"
#include "run/exports/telegram_html.h"
#include "run/exports/telegram_json.h"

#include <algorithm>

namespace orvex::run {

namespace {

namespace fs = std::filesystem;

enum class Content { Json, Html, Other };

// By the first character after white space and a byte order mark; an empty file is JSON lines
// without a line.
Content content_of(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    const auto first = bytes.find_first_not_of(" \t\r\n");
    // JSON lines and a Telegram JSON export both open with a brace, so telling them apart is left
    // to the JSON reader.
    if (first == std::string_view::npos || bytes[first] == '{') {
        return Content::Json;
    }
    return bytes[first] == '<' ? Content::Html : Content::Other;
}

// An export folder holds result.json or messages.html.
fs::path file_of(const fs::path& path) {
    // A path that does not exist is no directory either and passes through, to fail when it is
    // mapped.
    if (!fs::is_directory(path)) {
        return path;
    }
    // The order is the preference: with both files present, the JSON one is read.
    for (const char* name : {"result.json", "messages.html"}) {
        if (fs::is_regular_file(path / name)) {
            return path / name;
        }
    }
    throw MessageFileError(path.string() +
                           ": this folder holds neither result.json nor messages.html (a "
                           "whole-account HTML export keeps each chat in chats/chat_NN)");
}

} // namespace

MessageFile read_message_file(const fs::path& path, const ReadOptions& options) {
    const fs::path file = file_of(path);
    Content content = Content::Other;
    {
        // The mapping lives only in this block: it covers the JSON reading and is closed before
        // the HTML reader starts.
        const detail::MappedFile mapped(file);
        content = content_of(mapped.bytes());
        if (content == Content::Json) {
            return detail::read_json_messages(file, mapped.bytes(), options);
        }
    }
    if (content == Content::Other) {
        throw MessageFileError(file.string() + ": not a Telegram chat export (JSON or HTML)");
    }
    return detail::read_html_messages(file, options);
}

std::vector<ExportChat> list_export_chats(const fs::path& path) {
    const fs::path file = file_of(path);
    const detail::MappedFile mapped(file);
    // No error here, unlike when reading: a file that is not JSON simply has no chats to choose
    // from.
    if (content_of(mapped.bytes()) != Content::Json) {
        return {};
    }
    return detail::list_json_chats(file, mapped.bytes());
}

} // namespace orvex::run
