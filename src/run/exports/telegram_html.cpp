/*
 * Reads a Telegram HTML export, which may be split over several files, into one MessageFile. The
 * files are found by number and fed in order to a single reader, whose libxml2 callbacks track the
 * open elements by depth and fill one draft per message. When a message's element closes, the
 * draft goes to ChatReading::add, which checks and stores it. Chat name, last forwarded sender,
 * messages and counts carry over from file to file, while the depths start afresh. Only after the
 * last file are undated messages placed and the account ids marked.
 */
#include "run/exports/telegram_html.h"

#include "run/exports/chat_reading.h"
#include "run/exports/mapped_file.h"

#include <algorithm>
#include <charconv>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <map>
#include <mutex>
#include <string_view>

namespace orvex::run::detail {

namespace {

// Telegram Desktop numbers its date headings -1, -2, … among the message ids; the messages that
// an upgraded supergroup keeps from its basic group lie below -1,000,000,000 + their old id.
constexpr std::int64_t LOWEST_HEADING_ID = -1000000;

// The parser is fed this much at a time, so that it never holds a whole file.
constexpr std::size_t CHUNK = std::size_t{256} * 1024;

std::string_view view_of(const xmlChar* text) {
    // libxml2 passes null for an attribute without a value; a string_view must not be built from
    // that.
    return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

std::string_view attribute(const xmlChar** atts, std::string_view name) {
    // libxml2 lists names and values in turn and ends the list with a null name. An absent
    // attribute and an empty one both come back as an empty view.
    for (; atts != nullptr && atts[0] != nullptr; atts += 2) {
        if (view_of(atts[0]) == name) {
            return view_of(atts[1]);
        }
    }
    return {};
}

// Compares whole blank-separated words, so "date" is found in "pull_right date details" but not in
// "dates".
bool has_class(std::string_view classes, std::string_view token) {
    for (std::size_t at = 0; at < classes.size();) {
        const auto end = std::min(classes.find(' ', at), classes.size());
        if (classes.substr(at, end - at) == token) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

std::optional<std::int64_t> number_after(std::string_view text, std::string_view prefix) {
    const auto at = text.find(prefix);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const char* first = text.data() + at + prefix.size();
    const char* last = text.data() + text.size();
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // The number must run to the end of the text: "message-5" gives -5, "message12x" gives
    // nothing. In a link such as "messages2.html#go_to_message15" whatever stands before the
    // prefix is ignored.
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

std::string missing_file_warning(const std::string& name) {
    return name + " is missing from the export: its messages are not read.";
}

// The writer puts a line break after the text's opening tag and a line break and the indent
// before its closing one; line breaks of the text itself are <br>.
void strip_layout(std::string& text) {
    // "\nHello\n      " becomes "Hello". Only one line break goes at each end, so those that came
    // from <br> next to them stay.
    if (!text.empty() && text.front() == '\n') {
        text.erase(0, 1);
    }
    const auto last = text.find_last_not_of(' ');
    if (last != std::string::npos && text[last] == '\n') {
        text.erase(last);
    } else if (last == std::string::npos) {
        text.clear();
    }
}

bool ends_with_html_close(std::string_view bytes) {
    const auto last = bytes.find_last_not_of(" \t\r\n");
    return last != std::string_view::npos && last + 1 >= 7 &&
           bytes.substr(last + 1 - 7, 7) == "</html>";
}

// The place of messages.html (1), messages2.html (2), … in its export; nothing for other names.
std::optional<int> html_number(std::string_view name) {
    // 13 is the length of "messages" plus ".html"; with a shorter name the length taken for the
    // digits below would wrap around.
    if (name.size() < 13 || name.substr(0, 8) != "messages" ||
        name.substr(name.size() - 5) != ".html") {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(8, name.size() - 13);
    if (digits.empty()) {
        return 1;
    }
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The first file carries no number, so "messages1.html" is not part of a series, nor is a name
    // with other characters among the digits.
    if (error != std::errc() || end != digits.data() + digits.size() || number < 2) {
        return std::nullopt;
    }
    return number;
}

std::string html_name(int number) {
    return "messages" + (number == 1 ? std::string() : std::to_string(number)) + ".html";
}

// Every messagesN.html beside the file, in order, and a line for each one missing between them.
std::vector<std::filesystem::path> html_series(const std::filesystem::path& file,
                                               std::vector<std::string>& warnings) {
    // A file named otherwise is read alone, without looking for neighbours.
    if (!html_number(file.filename().string())) {
        return {file};
    }
    const std::filesystem::path folder =
        file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    // Directory entries come in no set order; the map sorts them by number, so that 10 follows 9
    // and not 1.
    std::map<int, std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const auto number = html_number(entry.path().filename().string());
        if (number && entry.is_regular_file()) {
            found.emplace(*number, entry.path());
        }
    }
    std::vector<std::filesystem::path> series;
    int expected = 1;
    for (const auto& [number, path] : found) {
        // With files 1, 2 and 5 found, `expected` is 3 on reaching 5, so 3 and 4 are reported. A
        // gap after the highest number does not show here; the link in the last file reveals it.
        for (; expected < number; ++expected) {
            warnings.push_back(missing_file_warning(html_name(expected)));
        }
        series.push_back(path);
        expected = number + 1;
    }
    return series;
}

void init_parser() {
    // xmlInitParser sets up the library's global state, so threads reading at the same time must
    // run it just once.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// The parser's events for the files of one chat. Depths count open elements; 0 is "not inside".
class HtmlExportReader {
public:
    // The zone is borrowed and must outlive the reader. Null means that the offset printed in each
    // title is used.
    explicit HtmlExportReader(const settings::ExportZone* zone) : zone_(zone) {}

    void read(const std::filesystem::path& path) {
        const MappedFile file(path);
        const std::string_view bytes = file.bytes();
        file_ = path.filename().string();
        // Everything that belongs to one file is reset. A file cut off earlier must not leave
        // `cut_` set, or end_message would drop all messages of the next one.
        next_file_.clear();
        depth_ = 0;
        message_depth_ = text_depth_ = forwarded_depth_ = name_depth_ = 0;
        skip_depth_ = reply_depth_ = header_depth_ = title_depth_ = 0;
        cut_ = false;

        htmlSAXHandler sax{};
        sax.startElement = &HtmlExportReader::on_start;
        sax.endElement = &HtmlExportReader::on_end;
        sax.characters = &HtmlExportReader::on_text;
        // The writer's layout and the text's own blanks come as "ignorable" white space.
        sax.ignorableWhitespace = &HtmlExportReader::on_text;
        init_parser();
        htmlParserCtxtPtr ctxt =
            htmlCreatePushParserCtxt(&sax, this, nullptr, 0, path.c_str(), XML_CHAR_ENCODING_UTF8);
        if (ctxt == nullptr) {
            throw MessageFileError("Cannot read messages file: " + path.string());
        }
        htmlCtxtUseOptions(ctxt, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        // start_outside_message asks the context for line numbers, so it must be set before the
        // first chunk is parsed.
        ctxt_ = ctxt;
        for (std::size_t at = 0; at < bytes.size(); at += CHUNK) {
            const std::size_t size = std::min(CHUNK, bytes.size() - at);
            htmlParseChunk(ctxt, bytes.data() + at, static_cast<int>(size), 0);
        }
        // The end closes what the file left open: a message cut off there is not read.
        cut_ = !bytes.empty() && !ends_with_html_close(bytes);
        htmlParseChunk(ctxt, nullptr, 0, 1);
        htmlFreeParserCtxt(ctxt);
        ctxt_ = nullptr;
        if (cut_) {
            const auto lines = std::count(bytes.begin(), bytes.end(), '\n') + 1;
            warnings_.push_back(
                ends_early_warning(reading_, file_ + ", line " + std::to_string(lines), true, ""));
        }
    }

    ChatReading& reading() { return reading_; }
    // The file that the last file read says comes after it, if any.
    const std::string& next_file() const { return next_file_; }
    const std::string& chat_name() const { return chat_name_; }
    bool saw_history() const { return saw_history_; }
    std::optional<int> offset_minutes() const { return offset_minutes_; }
    std::vector<std::string>& warnings() { return warnings_; }

private:
    static HtmlExportReader& self(void* ctx) { return *static_cast<HtmlExportReader*>(ctx); }

    static void on_start(void* ctx, const xmlChar* name, const xmlChar** atts) {
        self(ctx).start(view_of(name), atts);
    }
    static void on_end(void* ctx, const xmlChar*) { self(ctx).end(); }
    static void on_text(void* ctx, const xmlChar* text, int size) {
        self(ctx).text({reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)});
    }

    void start(std::string_view tag, const xmlChar** atts) {
        // Counted before any return below, because end() takes one off for every element, <br>
        // included.
        ++depth_;
        if (tag == "br") {
            if (text_depth_ > 0) {
                // `text_depth_` above 0 implies that the draft has a text, since both are set
                // together.
                draft_.text->push_back('\n');
            }
            return;
        }
        const std::string_view classes = attribute(atts, "class");
        if (tag == "span" && name_depth_ > 0 && has_class(classes, "date")) {
            skip_depth_ = depth_; // the forwarded post's own date follows its sender's name
            return;
        }
        if (tag == "a" && reply_depth_ > 0) {
            // A link without that marker leaves the reply without a target id.
            draft_.reply_to = number_after(attribute(atts, "href"), "#go_to_message");
            return;
        }
        if (tag == "a" && has_class(classes, "pagination")) {
            // "Next messages" at the end of a file names the one that follows it.
            const auto number = html_number(attribute(atts, "href"));
            const auto own = html_number(file_);
            // Links to earlier pages have the same class, so only a higher number counts: in
            // messages2.html a link to messages.html is passed over and one to messages3.html is
            // kept.
            if (number && own && *number > *own) {
                next_file_ = html_name(*number);
            }
            return;
        }
        if (tag != "div") {
            return;
        }
        if (message_depth_ == 0) {
            start_outside_message(classes, atts);
            return;
        }
        // The whole attribute is compared, so a div of class "text bold" does not start the
        // message's text.
        if (classes == "text" && text_depth_ == 0) {
            text_depth_ = depth_;
            // Even an empty element gives the message a text, which sets it apart from a message
            // that has none.
            draft_.text.emplace();
        } else if (has_class(classes, "pull_right") && has_class(classes, "date") &&
                   forwarded_depth_ == 0 && !draft_.clock) {
            // A date inside a forwarded body belongs to the original post and is kept out by the
            // condition above. A title that cannot be read leaves the clock empty, so a later date
            // element may still fill it.
            draft_.clock = parse_title_date(attribute(atts, "title"));
            // The first offset met in the whole export is kept for the result; later ones, which
            // may differ, do not replace it.
            if (draft_.clock && draft_.clock->offset_minutes && !offset_minutes_) {
                offset_minutes_ = draft_.clock->offset_minutes;
            }
        } else if (has_class(classes, "forwarded") && has_class(classes, "body")) {
            forwarded_depth_ = depth_;
            // An empty sender marks the message as forwarded until its name is read; end_message
            // relies on this to spot a post without one.
            draft_.forwarded_from.emplace();
        } else if (has_class(classes, "from_name") && forwarded_depth_ > 0) {
            name_depth_ = depth_;
            name_.clear();
        } else if (has_class(classes, "reply_to")) {
            reply_depth_ = depth_;
        }
    }

    void start_outside_message(std::string_view classes, const xmlChar** atts) {
        const std::string_view id = attribute(atts, "id");
        if (has_class(classes, "message") && id.substr(0, 7) == "message") {
            message_depth_ = depth_;
            message_line_ = xmlSAX2GetLineNumber(ctxt_);
            // The previous draft was moved from or dropped, so it is cleared before anything of
            // the new message is put in.
            draft_.clear();
            draft_.service = has_class(classes, "service");
            draft_.id = number_after(id, "message");
        } else if (has_class(classes, "history")) {
            saw_history_ = true;
        } else if (has_class(classes, "page_header")) {
            // The chat's name is looked for only inside this header, and only until one has been
            // found, so the first file that shows it decides.
            header_depth_ = depth_;
        } else if (header_depth_ > 0 && chat_name_.empty() && has_class(classes, "text") &&
                   has_class(classes, "bold")) {
            title_depth_ = depth_;
        }
    }

    void text(std::string_view content) {
        if (text_depth_ > 0) {
            // libxml2 may deliver one run of text in several pieces, also across chunks, so each
            // piece is appended.
            draft_.text->append(content);
        } else if (name_depth_ > 0 && skip_depth_ == 0) {
            name_.append(content);
        } else if (title_depth_ > 0) {
            title_.append(content);
        }
    }

    void end() {
        // Each element sets at most one of these marks and open elements have different depths, so
        // only one branch can fit. With a message at depth 5 and its text at 7, the end at 7
        // finishes the text and the end at 5 the message.
        if (depth_ == skip_depth_) {
            skip_depth_ = 0;
        } else if (depth_ == name_depth_) {
            name_depth_ = 0;
            *draft_.forwarded_from = trimmed(name_);
        } else if (depth_ == text_depth_) {
            text_depth_ = 0;
            strip_layout(*draft_.text);
        } else if (depth_ == reply_depth_) {
            reply_depth_ = 0;
        } else if (depth_ == forwarded_depth_) {
            forwarded_depth_ = 0;
        } else if (depth_ == title_depth_) {
            title_depth_ = 0;
            chat_name_ = trimmed(title_);
        } else if (depth_ == header_depth_) {
            header_depth_ = 0;
        } else if (depth_ == message_depth_) {
            message_depth_ = 0;
            end_message();
        }
        --depth_;
    }

    void end_message() {
        if (cut_) {
            return;
        }
        // -7 is a heading and is dropped; -999999958, old id 42 of a basic group, lies below the
        // limit and is kept.
        if (draft_.service && draft_.id && *draft_.id < 0 && *draft_.id > LOWEST_HEADING_ID) {
            return; // a date heading
        }
        if (draft_.forwarded_from) {
            // A post joined to the one before it from the same sender shows no name.
            if (draft_.forwarded_from->empty()) {
                *draft_.forwarded_from = last_forwarded_from_;
            }
            // After a post from "Ann", a forwarded one without a name also gets "Ann". The value
            // survives the change of file, as such a pair may be split between two.
            last_forwarded_from_ = *draft_.forwarded_from;
        }
        // Not strict: a missing id or date is counted instead of thrown, so no MessageFileError
        // has to pass through libxml2's C code.
        reading_.add(std::move(draft_), false, zone_, file_ + ":" + std::to_string(message_line_));
    }

    const settings::ExportZone* zone_;
    htmlParserCtxtPtr ctxt_ = nullptr;
    std::string file_;
    std::string next_file_;
    int depth_ = 0;
    int message_depth_ = 0, text_depth_ = 0, forwarded_depth_ = 0, name_depth_ = 0;
    int skip_depth_ = 0, reply_depth_ = 0, header_depth_ = 0, title_depth_ = 0;
    int message_line_ = 0;
    bool cut_ = false;
    bool saw_history_ = false;
    MessageDraft draft_;
    std::string name_, title_, chat_name_, last_forwarded_from_;
    std::optional<int> offset_minutes_;
    ChatReading reading_;
    std::vector<std::string> warnings_;
};

} // namespace

MessageFile read_html_messages(const std::filesystem::path& file, const ReadOptions& options) {
    std::vector<std::string> missing;
    const std::vector<std::filesystem::path> files = html_series(file, missing);
    // One reader takes all files, so an undated message at the top of a file can get its time from
    // the end of the file before.
    HtmlExportReader reader(options.zone ? &*options.zone : nullptr);
    for (const auto& path : files) {
        reader.read(path);
    }
    // A chat without messages is still accepted if its history element was seen.
    if (!reader.saw_history() && reader.reading().messages.empty()) {
        throw MessageFileError(file.string() + ": not a Telegram chat export (JSON or HTML)");
    }
    // If the series ends with messages3.html and that file links to messages4.html, the export
    // lacks its tail, which html_series could not know.
    if (!reader.next_file().empty()) {
        missing.push_back(missing_file_warning(reader.next_file()));
    }
    ChatReading& read = reader.reading();
    MessageFile out;
    out.warnings = std::move(missing);
    out.warnings.insert(out.warnings.end(), reader.warnings().begin(), reader.warnings().end());
    // Must run before the messages are moved out: it replaces the placeholder dates and adds the
    // line about messages left out.
    read.finish(out.warnings);
    // HTML does not say what the chat is; a basic group's messages pass for a supergroup's.
    mark_account_ids(read.messages, std::nullopt);
    out.format = MessageFileFormat::TelegramHtml;
    out.files = files;
    if (!reader.chat_name().empty()) {
        out.chat_name = reader.chat_name();
    }
    out.messages = std::move(read.messages);
    out.local_times = read.local_times;
    out.undated = read.undated;
    out.html_offset_minutes = reader.offset_minutes();
    return out;
}

} // namespace orvex::run::detail
