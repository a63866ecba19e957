/*
 * Turns a JSON messages file into messages, as a Telegram export or as one message per line, after
 * a look at its first non-blank line. An export goes through one streaming pass: a handler keeps a
 * stack of roles for the values it understands and a depth counter for those it skips, gathers a
 * message in a draft and hands it on when its object closes. Of a whole account it ends up with
 * one chat's messages and counts the rest. A syntax fault inside a recognised export becomes a
 * warning and what came before is kept, while a bad JSON line is an error.
 */
#include "run/exports/telegram_json.h"

#include "base/worker_pool.h"
#include "run/exports/chat_choice.h"
#include "run/exports/chat_reading.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iterator>
#include <limits>

namespace orvex::run::detail {

namespace {

using json = nlohmann::json;

// Telegram Desktop writes the bytes below 0x20 of a string as \xHH, which JSON does not know;
// this iterator hands the parser \u00HH in their place, so that such a file is read as mapped.
// Each mended escape is two characters longer, which `mended` counts for the error places.
class EscapeMendingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    // The count lives with the caller, because the parser works on its own copy of the iterator
    // and the total is needed after the parse.
    EscapeMendingIterator(const char* at, std::size_t* mended) : at_(at), mended_(mended) {}

    char operator*() const { return mending() ? "u00"[step_] : *at_; }
    EscapeMendingIterator& operator++() {
        if (mending()) {
            // at_ stays on the x until the third substitute character is consumed; only then is
            // the escape over and counted.
            if (++step_ == 3) {
                step_ = 0;
                escaped_ = false;
                ++at_;
                ++*mended_;
            }
            return *this;
        }
        const char c = *at_++;
        // Whatever follows a backslash is plain, so \" does not close the string, and in \\x the
        // second backslash uses up the escape and the x stays as it is.
        if (escaped_) {
            escaped_ = false;
        } else if (in_string_) {
            escaped_ = c == '\\';
            in_string_ = c != '"';
        } else {
            // Outside a string only a quote matters; a stray backslash there is passed on for the
            // parser to reject.
            in_string_ = c == '"';
        }
        return *this;
    }
    bool operator==(const EscapeMendingIterator& other) const {
        // step_ is part of the position, since at_ does not move for three steps. The character
        // itself is not looked at, because the end iterator points past the last byte.
        return at_ == other.at_ && step_ == other.step_;
    }
    bool operator!=(const EscapeMendingIterator& other) const { return !(*this == other); }

private:
    bool mending() const { return escaped_ && *at_ == 'x'; }

    const char* at_;
    std::size_t* mended_;
    std::uint8_t step_ = 0;
    bool in_string_ = false;
    bool escaped_ = false;
};

// What an open object or array on the handler's stack is; a value that fits none of these is
// skipped and gets no frame.
enum class Role : std::uint8_t {
    Root,
    Section,
    ChatList,
    Chat,
    MessageList,
    Message,
    Text,
    TextPart
};

// Several spellings may share one value, as reply_to and reply_to_message_id do; unknown names
// become Other.
enum class Key : std::uint8_t {
    Other,
    Name,
    Type,
    Id,
    Messages,
    Chats,
    LeftChats,
    List,
    Date,
    DateUnixtime,
    Edited,
    EditedUnixtime,
    EditDate,
    ForwardedFrom,
    ReplyTo,
    ReplyToPeerId,
    Text,
};

// One open container. Its key is the last one read in it and stays until the next, so role and key
// of the top frame together tell what an arriving value is; arrays keep Other.
struct Frame {
    Role role;
    Key key = Key::Other;
};

// The same name depends on its place: "text" is a message's body or one piece of it, while "name"
// counts at the root and in a chat but is Other in a message.
Key key_of(Role role, std::string_view k) {
    switch (role) {
    case Role::Root:
        return k == "messages"     ? Key::Messages
               : k == "chats"      ? Key::Chats
               : k == "left_chats" ? Key::LeftChats
               : k == "name"       ? Key::Name
               : k == "type"       ? Key::Type
               : k == "id"         ? Key::Id
                                   : Key::Other;
    case Role::Chat:
        return k == "messages" ? Key::Messages
               : k == "name"   ? Key::Name
               : k == "type"   ? Key::Type
               : k == "id"     ? Key::Id
                               : Key::Other;
    case Role::Section:
        return k == "list" ? Key::List : Key::Other;
    case Role::Message:
        return k == "id"                    ? Key::Id
               : k == "text"                ? Key::Text
               : k == "date_unixtime"       ? Key::DateUnixtime
               : k == "date"                ? Key::Date
               : k == "edited_unixtime"     ? Key::EditedUnixtime
               : k == "edited"              ? Key::Edited
               : k == "edit_date"           ? Key::EditDate
               : k == "forwarded_from"      ? Key::ForwardedFrom
               : k == "reply_to_message_id" ? Key::ReplyTo
               : k == "reply_to"            ? Key::ReplyTo
               : k == "reply_to_peer_id"    ? Key::ReplyToPeerId
                                            : Key::Other;
    case Role::TextPart:
        return k == "text" ? Key::Text : Key::Other;
    case Role::ChatList:
    case Role::MessageList:
    case Role::Text:
        return Key::Other;
    }
    return Key::Other;
}

// One scalar value of the file.
struct Scalar {
    enum class Kind : std::uint8_t { Null, Bool, Integer, Unsigned, Float, String };
    Kind kind;
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer = 0;
    // Points at the parser's own string, so it is good only during the event; the handler may move
    // from it.
    std::string* text = nullptr;

    // The parser reports non-negative numbers as unsigned and negative ones as signed, so both
    // kinds are integers here. Above 9223372036854775807 there is no value, nor for 5.0 or "5".
    std::optional<std::int64_t> as_integer() const {
        if (kind == Kind::Integer) {
            return integer;
        }
        if (kind == Kind::Unsigned &&
            unsigned_integer <=
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(unsigned_integer);
        }
        return std::nullopt;
    }
};

struct ParseFault {
    std::size_t position = 0; // characters given to the parser, mended escapes included
    std::string what;
};

// The parser's description after its own place, which is that of the mended text.
std::string fault_text(const std::string& what) {
    const auto column = what.find("column ");
    const auto colon = column == std::string::npos ? what.find(": ") : what.find(": ", column);
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

// The events of one JSON value: a whole export, or one message of JSON lines.
class ExportSax {
public:
    enum class Mode { Export, Line };

    ExportSax(Mode mode, const std::filesystem::path& path, const ReadOptions& options,
              bool count_only)
        : mode_(mode), path_(path), options_(options), count_only_(count_only) {}

    // JSON lines: the next line, named `where` in errors.
    void next_line(std::string where) {
        // Resets only the state of the current value; the messages of earlier lines stay in
        // reading_.
        where_ = std::move(where);
        stack_.clear();
        skip_ = 0;
        root_scalar_ = false;
    }

    bool null() { return scalar({Scalar::Kind::Null}); }
    bool boolean(bool) { return scalar({Scalar::Kind::Bool}); }
    bool number_integer(json::number_integer_t v) { return scalar({Scalar::Kind::Integer, v}); }
    bool number_unsigned(json::number_unsigned_t v) {
        return scalar({Scalar::Kind::Unsigned, 0, v});
    }
    // An integer too large for 64 bits arrives here as well, so such an id counts as missing.
    bool number_float(json::number_float_t, const json::string_t&) {
        return scalar({Scalar::Kind::Float});
    }
    bool string(json::string_t& v) { return scalar({Scalar::Kind::String, 0, 0, &v}); }
    bool binary(json::binary_t&) { return scalar({Scalar::Kind::Null}); }

    bool key(json::string_t& k) {
        // Keys inside a skipped value are dropped, or they would overwrite the key of the frame
        // that holds it.
        if (skip_ == 0) {
            Frame& top = stack_.back();
            top.key = key_of(top.role, k);
        }
        return true;
    }

    bool start_object(std::size_t) {
        // Objects and arrays share one depth counter, which returns to 0 when the value that
        // started the skipping closes.
        if (skip_ > 0) {
            ++skip_;
            return true;
        }
        if (stack_.empty()) {
            stack_.push_back({mode_ == Mode::Line ? Role::Message : Role::Root});
            draft_.clear();
            return true;
        }
        const Frame top = stack_.back();
        if (top.role == Role::Root && (top.key == Key::Chats || top.key == Key::LeftChats)) {
            // Set as soon as the section opens, so that a later syntax fault leads to a warning
            // and not to an error.
            found_export_ = true;
            whole_account_ = true;
            left_ = top.key == Key::LeftChats;
            stack_.push_back({Role::Section});
            return true;
        }
        not_a_list(top);
        if (top.role == Role::ChatList) {
            // A fresh header, or a chat without a name or id would inherit those of the chat
            // before it.
            header_ = ExportChat{};
            header_.left = left_;
            header_named_ = false;
            header_known_ = false;
            stack_.push_back({Role::Chat});
            return true;
        }
        if (top.role == Role::MessageList && keep_) {
            draft_.clear();
            stack_.push_back({Role::Message});
            return true;
        }
        if (top.role == Role::Text) {
            stack_.push_back({Role::TextPart});
            return true;
        }
        // A message also ends up here while keep_ is false; end_object() counts it once the depth
        // is back at 0.
        skip_ = 1;
        return true;
    }

    bool end_object() {
        if (skip_ > 0) {
            // A message of a chat that is not read is only counted.
            if (--skip_ == 0 && stack_.back().role == Role::MessageList) {
                ++header_.messages;
            }
            return true;
        }
        const Role role = stack_.back().role;
        stack_.pop_back();
        if (role == Role::Message) {
            if (mode_ == Mode::Export) {
                // Read messages are counted like the skipped ones above, so a chat's total does
                // not depend on whether it is kept.
                ++header_.messages;
            }
            reading_.add(std::move(draft_), mode_ == Mode::Line, zone(), where_);
        } else if (role == Role::Chat) {
            end_chat();
        } else if (role == Role::Root) {
            // From here on a fault can only lie behind the closing brace of the export, and the
            // callers ignore it.
            root_done_ = true;
        }
        return true;
    }

    bool start_array(std::size_t) {
        if (skip_ > 0) {
            ++skip_;
            return true;
        }
        if (stack_.empty()) {
            // An array at the top is handled like a plain value; skip_ covers its content while
            // the stack stays empty.
            root_scalar_ = true;
            skip_ = 1;
            return true;
        }
        const Frame top = stack_.back();
        if ((top.role == Role::Root || top.role == Role::Chat) && top.key == Key::Messages) {
            found_export_ = true;
            // Has to be set before begin_messages(), which reads it.
            single_ = top.role == Role::Root;
            begin_messages();
            stack_.push_back({Role::MessageList});
            return true;
        }
        if (top.role == Role::Section && top.key == Key::List) {
            stack_.push_back({Role::ChatList});
            return true;
        }
        if (top.role == Role::Message && top.key == Key::Text) {
            // Makes the text present even for an empty array. The pieces are then appended: ["Buy
            // ", {"type": "bold", "text": "gold"}] becomes "Buy gold".
            draft_.text.emplace();
            stack_.push_back({Role::Text});
            return true;
        }
        skip_ = 1;
        return true;
    }

    bool end_array() {
        if (skip_ > 0) {
            --skip_;
            return true;
        }
        stack_.pop_back();
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) {
        // Returning false ends the parse, and the stored fault lets the caller choose between
        // warning and error. A half-read message stays in draft_ and is not added.
        fault_ = ParseFault{position, e.what()};
        return false;
    }

    // After a fault inside the export: keeps the chats and messages read before it. Nothing
    // when the fault lies in the chat that is read (or the file has one chat), else the name of
    // the chat it cut.
    std::optional<std::string> close_open_chat() {
        // The stack tells whether a chat was cut, so it is searched before it is cleared.
        const bool in_chat = std::any_of(stack_.begin(), stack_.end(),
                                         [](const Frame& f) { return f.role == Role::Chat; });
        stack_.clear();
        skip_ = 0;
        if (!in_chat) {
            return std::nullopt;
        }
        const std::string name = header_.name;
        // end_chat() moves kept_index_ only when the cut chat becomes the kept one. If the index
        // is 0 before and after while the chat at index 2 was cut, that chat was not the one read
        // and its name is returned.
        const auto kept_before = kept_index_;
        end_chat();
        if (kept_index_ != kept_before && kept_index_ == chats_.size() - 1) {
            return std::nullopt;
        }
        return name;
    }

    const std::optional<ParseFault>& fault() const { return fault_; }
    bool found_export() const { return found_export_; }
    bool root_done() const { return root_done_; }
    bool root_scalar() const { return root_scalar_; }
    bool single() const { return single_; }
    bool whole_account() const { return whole_account_; }
    const std::vector<ExportChat>& chats() const { return chats_; }
    // A file of one chat: its name, type and id, and whether it gives a name.
    const ExportChat& root_chat() const { return header_; }
    bool root_named() const { return header_named_; }
    // The messages of a file of one chat, or of a line.
    ChatReading& reading() { return reading_; }
    // The messages of the chosen chat of a whole-account export.
    ChatReading& kept() { return kept_; }

private:
    const settings::ExportZone* zone() const { return options_.zone ? &*options_.zone : nullptr; }

    // A list given as something else cannot be read as the export it claims to be.
    void not_a_list(const Frame& top) const {
        // The exception passes through the parser and ends the reading, even when other chats were
        // already kept.
        if ((top.role == Role::Root || top.role == Role::Chat) && top.key == Key::Messages) {
            throw MessageFileError(path_.string() + ": \"messages\" is not an array");
        }
        if (top.role == Role::Section && top.key == Key::List) {
            throw MessageFileError(path_.string() + ": \"list\" of \"" +
                                   (left_ ? "left_chats" : "chats") + "\" is not an array");
        }
    }

    bool scalar(const Scalar& v) {
        if (skip_ > 0) {
            return true;
        }
        if (stack_.empty()) {
            root_scalar_ = true;
            return true;
        }
        const Frame& top = stack_.back();
        switch (top.role) {
        case Role::Root:
        case Role::Chat:
            // A plain value under one of the list keys still marks the file as an export; for
            // "messages" the call below then throws.
            if (top.role == Role::Root && top.key != Key::Other && top.key != Key::Name &&
                top.key != Key::Type && top.key != Key::Id) {
                found_export_ = true;
            }
            not_a_list(top);
            header_value(top.key, v);
            break;
        case Role::Section:
            not_a_list(top);
            break;
        case Role::Message:
            message_value(top.key, v);
            break;
        case Role::Text:
            // Other kinds of value among the pieces add nothing. The text is present here, because
            // start_array() created it before pushing this frame.
            if (v.kind == Scalar::Kind::String) {
                *draft_.text += *v.text;
            }
            break;
        case Role::TextPart:
            // Only the piece's "text" counts; its other strings, such as "type", have the key
            // Other.
            if (top.key == Key::Text && v.kind == Scalar::Kind::String) {
                *draft_.text += *v.text;
            }
            break;
        case Role::ChatList:
        case Role::MessageList:
            break;
        }
        return true;
    }

    void header_value(Key key, const Scalar& v) {
        if (key == Key::Name && v.kind == Scalar::Kind::String) {
            header_.name = *v.text;
            header_named_ = true;
            // A name or an integer id is enough for begin_messages() to judge the chat early; a
            // type alone is not.
            header_known_ = true;
        } else if (key == Key::Type && v.kind == Scalar::Kind::String) {
            header_.type = *v.text;
        } else if (key == Key::Id) {
            if (const auto id = v.as_integer()) {
                header_.id = *id;
                header_known_ = true;
            }
        }
    }

    static void time_value(RawTime& time, const Scalar& v) {
        // The order matters: ordinary unsigned numbers are taken by as_integer(), so the next
        // branch sees only those too large for it and caps them. 18446744073709551615 becomes
        // 9223372036854775807, while null, a boolean or a fraction is marked unreadable.
        if (const auto seconds = v.as_integer()) {
            time.set_seconds(*seconds);
        } else if (v.kind == Scalar::Kind::Unsigned) {
            time.set_seconds(std::numeric_limits<std::int64_t>::max());
        } else if (v.kind == Scalar::Kind::String) {
            time.set_text(std::move(*v.text));
        } else {
            time.set_unreadable();
        }
    }

    void message_value(Key key, const Scalar& v) {
        switch (key) {
        case Key::Id:
            draft_.id = v.as_integer();
            break;
        case Key::Text:
            // A null or a number leaves the text absent, which is not the same as empty; the array
            // form comes through start_array().
            if (v.kind == Scalar::Kind::String) {
                draft_.text = std::move(*v.text);
            }
            break;
        case Key::Date:
            time_value(draft_.date, v);
            break;
        case Key::DateUnixtime:
            time_value(draft_.date_unixtime, v);
            break;
        case Key::Edited:
            time_value(draft_.edited, v);
            break;
        case Key::EditedUnixtime:
            time_value(draft_.edited_unixtime, v);
            break;
        case Key::EditDate:
            time_value(draft_.edit_date, v);
            break;
        case Key::ForwardedFrom:
            // null: the original sender hides the name.
            draft_.forwarded_from =
                v.kind == Scalar::Kind::String ? std::move(*v.text) : std::string();
            break;
        case Key::ReplyTo:
            draft_.reply_to = v.as_integer();
            break;
        case Key::ReplyToPeerId:
            // The presence of the key with a plain value is enough, even if that value is null.
            draft_.reply_elsewhere = true;
            break;
        default:
            break;
        }
    }

    // How well the chat being read answers the user's choice; without one, a chat with
    // messages is the answer.
    int rank_of(const ExportChat& chat) const {
        if (options_.chat) {
            return chat_match_rank(chat, *options_.chat);
        }
        return chat.messages > 0 ? 1 : 0;
    }

    bool better_than_kept(int rank) const {
        // The rank must be strictly higher, so of two equal matches the first stays, and a chat of
        // rank 0 is not kept.
        if (options_.chat) {
            return rank > 0 && rank > kept_rank_;
        }
        // The first chat with a message list is kept even if that list is empty, and gives way to
        // the first that has messages: with 0, 0, 5 and 9 messages the third one is kept.
        return !kept_index_ || (kept_rank_ == 0 && rank > 0);
    }

    void begin_messages() {
        // Decides before the first message whether this chat's messages are stored or only
        // counted. A false is final, since end_chat() can turn down a chat that was read but
        // cannot bring back one that was not.
        if (count_only_) {
            keep_ = false;
        } else if (single_) {
            keep_ = true;
        } else if (options_.chat && header_known_) {
            keep_ = better_than_kept(rank_of(header_));
        } else {
            // Telegram Desktop names the chat before its messages; a file that does not is read
            // and judged at the chat's end.
            keep_ = options_.chat || better_than_kept(1);
        }
    }

    void end_chat() {
        if (single_) {
            return;
        }
        // Listed whether kept or not, so that kept_index_ is a position in chats_.
        chats_.push_back(header_);
        // The header is complete only now, message count included, so the rank can differ from the
        // one begin_messages() went by.
        const int rank = rank_of(header_);
        if (keep_ && better_than_kept(rank)) {
            kept_ = std::move(reading_);
            kept_index_ = chats_.size() - 1;
            kept_rank_ = rank;
        }
        // Drops the messages of a chat that lost and gives the next one an empty start. keep_ is
        // reset too, or a chat without "messages" could pass for one that was read.
        reading_ = ChatReading();
        keep_ = false;
    }

    Mode mode_;
    // Held by reference: the path and the options must outlive the handler.
    const std::filesystem::path& path_;
    const ReadOptions& options_;
    bool count_only_;
    std::string where_;

    std::vector<Frame> stack_;
    int skip_ = 0; // depth inside a value that is not read
    bool found_export_ = false;
    bool root_done_ = false;
    bool root_scalar_ = false;
    bool single_ = false;
    bool whole_account_ = false;
    bool left_ = false;
    std::optional<ParseFault> fault_;

    // The chat being read or, in a file of one chat, the root itself.
    ExportChat header_;
    bool header_named_ = false;
    bool header_known_ = false;
    bool keep_ = false;
    MessageDraft draft_;
    // Holds the chat in progress and is moved to kept_ when that chat wins; a file of one chat and
    // JSON lines leave their messages here.
    ChatReading reading_;

    std::vector<ExportChat> chats_;
    ChatReading kept_;
    std::optional<std::size_t> kept_index_;
    // -1 while no chat is kept; 0 is a kept chat without messages, which a later one may replace.
    int kept_rank_ = -1;
};

std::string_view trimmed_line(std::string_view line) {
    // The byte order mark has to go first, as the trimming below would stop at it. A line "{ \r"
    // becomes "{", the form looks_like_export() compares with, and a blank line gives an empty
    // view.
    if (line.substr(0, 3) == "\xEF\xBB\xBF") {
        line.remove_prefix(3);
    }
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// Stops at the first key of the top object that only a Telegram export has.
class ExportKeyProbe : public nlohmann::json_sax<json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        ++depth_;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool key(string_t& k) override {
        // Depth 1 is the inside of the outermost value, so a "messages" nested deeper does not
        // count. Returning false stops the parser at the match, which is why a first line like
        // {"name": "A", "messages": [ is recognised although it breaks off.
        found_ = depth_ == 1 && (k == "messages" || k == "chats" || k == "left_chats");
        return !found_;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
    bool found() const { return found_; }

private:
    int depth_ = 0;
    bool found_ = false;
};

// A Telegram export starts with a line holding "{" alone (or, written without line breaks,
// with one of its keys on the first line); JSON lines with a whole message.
bool looks_like_export(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto end = std::min(bytes.find('\n', at), bytes.size());
        const std::string_view line = trimmed_line(bytes.substr(at, end - at));
        if (!line.empty()) {
            if (line == "{") {
                return true;
            }
            // The result of the parse is ignored, because a match and a syntax error both end it
            // early; found() tells them apart.
            ExportKeyProbe probe;
            json::sax_parse(line.begin(), line.end(), &probe);
            return probe.found();
        }
        at = end + 1;
    }
    // An empty or blank file counts as JSON lines and yields no messages.
    return false;
}

// "line L, column C" of the character at `offset` (just past the last one at the end), both from 1.
std::string line_and_column(std::string_view bytes, std::size_t offset) {
    const std::string_view before = bytes.substr(0, std::min(offset, bytes.size()));
    const auto line = std::count(before.begin(), before.end(), '\n') + 1;
    const auto newline = before.rfind('\n');
    const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
    return "line " + std::to_string(line) + ", column " +
           std::to_string(before.size() - line_start + 1);
}

// The messages of `lines`, whose first line is line `first_number` of the file.
std::vector<Message> read_lines_from(const std::filesystem::path& path, std::string_view lines,
                                     int first_number, const ReadOptions& options) {
    // One handler serves the whole stretch, so the messages gather in its reading() in line order.
    ExportSax sax(ExportSax::Mode::Line, path, options, false);
    std::size_t at = 0;
    for (int number = first_number; at < lines.size(); ++number) {
        const auto end = std::min(lines.find('\n', at), lines.size());
        const std::string_view line = lines.substr(at, end - at);
        at = end + 1;
        // Blank lines are passed over, but the loop still counts them, so the line numbers in
        // errors match the file.
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
            continue;
        }
        const std::string where = path.string() + ":" + std::to_string(number);
        sax.next_line(where);
        if (!json::sax_parse(line.begin(), line.end(), &sax)) {
            throw MessageFileError(where + ": not a JSON line");
        }
        // A number or an array is valid JSON but no message; the parse succeeds and only this flag
        // shows it.
        if (sax.root_scalar()) {
            throw MessageFileError(where + ": a message needs an integer \"id\"");
        }
    }
    return std::move(sax.reading().messages);
}

// A large file's lines are read in stretches side by side, each on its own thread; the messages
// keep the file's order and a fault is the first one in the file, as when read in one go.
MessageFile read_json_lines(const std::filesystem::path& path, std::string_view bytes,
                            const ReadOptions& options) {
    constexpr std::size_t STRETCH_BYTES = std::size_t{4} << 20;
    // A file of 9,000,000 bytes gives 2 stretches if two cores are usable, one of 3,000,000 gives
    // 0, raised to 1. usable_cores() must be at least 1 for the clamp to be valid.
    const std::size_t stretches =
        std::clamp<std::size_t>(bytes.size() / STRETCH_BYTES, 1, base::usable_cores());
    // Each stretch ends after a line's end, or at the file's end.
    std::vector<std::size_t> ends(stretches, bytes.size());
    for (std::size_t k = 0; k + 1 < stretches; ++k) {
        // With 9,000,000 bytes in 2 stretches the search starts at 4,500,000; a line break at
        // 4,500,020 puts the end at 4,500,021. Starting no earlier than the previous end keeps the
        // ends in order when one line is longer than a stretch, and a stretch may then be empty.
        const std::size_t from =
            std::max(bytes.size() / stretches * (k + 1), k > 0 ? ends[k - 1] : 0);
        const std::size_t end = bytes.find('\n', from);
        ends[k] = end == std::string_view::npos ? bytes.size() : end + 1;
    }
    const auto stretch = [&](std::size_t k) {
        const std::size_t from = k > 0 ? ends[k - 1] : 0;
        return bytes.substr(from, ends[k] - from);
    };
    std::vector<int> first_numbers(stretches, 1);
    for (std::size_t k = 1; k < stretches; ++k) {
        const std::string_view before = stretch(k - 1);
        first_numbers[k] =
            first_numbers[k - 1] + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
    }
    std::vector<std::vector<Message>> read(stretches);
    std::vector<std::exception_ptr> faults(stretches);
    // Each call writes only its own slots of read and faults, so no lock is needed. Exceptions are
    // caught in the call and rethrown below in stretch order, which makes the earliest fault in
    // the file win over the one that happened first.
    base::for_each_index(stretches, stretches, [&](std::size_t k) {
        try {
            read[k] = read_lines_from(path, stretch(k), first_numbers[k], options);
        } catch (...) {
            faults[k] = std::current_exception();
        }
    });
    for (const std::exception_ptr& fault : faults) {
        if (fault) {
            std::rethrow_exception(fault);
        }
    }
    MessageFile out;
    out.format = MessageFileFormat::JsonLines;
    out.files.push_back(path);
    out.messages = std::move(read.front());
    for (std::size_t k = 1; k < stretches; ++k) {
        out.messages.insert(out.messages.end(), std::make_move_iterator(read[k].begin()),
                            std::make_move_iterator(read[k].end()));
        // Frees the emptied stretch at once, so that the buffers do not all stay allocated during
        // the joining.
        read[k] = std::vector<Message>();
    }
    return out;
}

// Parses the whole export; the parser's fault is left in the handler.
void parse_export(ExportSax& sax, std::string_view bytes, std::size_t& mended) {
    const EscapeMendingIterator first(bytes.data(), &mended);
    const EscapeMendingIterator last(bytes.data() + bytes.size(), &mended);
    json::sax_parse(first, last, &sax);
}

[[noreturn]] void not_an_export(const std::filesystem::path& path) {
    throw MessageFileError(path.string() + ": not a Telegram chat export (JSON or HTML)");
}

} // namespace

MessageFile read_json_messages(const std::filesystem::path& path, std::string_view bytes,
                               const ReadOptions& options) {
    if (!looks_like_export(bytes)) {
        return read_json_lines(path, bytes, options);
    }
    ExportSax sax(ExportSax::Mode::Export, path, options, false);
    std::size_t mended = 0;
    parse_export(sax, bytes, mended);

    std::vector<std::string> warnings;
    // Once the root object has closed, the export is complete and whatever follows it is ignored.
    if (const auto& fault = sax.fault(); fault && !sax.root_done()) {
        // The parser counts the characters it read, the one it stopped at included.
        const std::size_t read = fault->position - std::min(fault->position, 2 * mended);
        // Position 120 with 3 mended escapes gives read 114 and offset 113, counted from 0. When a
        // file of 200 bytes breaks off, the position is 201 and the offset 200, the file's size,
        // which at_end tests. Both subtractions are capped so that they cannot wrap below 0.
        const std::size_t offset = read - std::min<std::size_t>(read, 1);
        const std::string place = line_and_column(bytes, offset);
        // Before one of the export's own keys is seen there is nothing to keep, so the fault is an
        // error.
        if (!sax.found_export()) {
            throw MessageFileError(path.string() + ": " + place + ": " + fault_text(fault->what));
        }
        const bool at_end = offset >= bytes.size();
        const std::string where = path.filename().string() + ", " + place;
        const std::string what = at_end ? "" : fault_text(fault->what);
        // This call also closes the cut chat and so has to come before chats() and kept() are used
        // below.
        if (const auto other = sax.close_open_chat()) {
            warnings.push_back("The export " + std::string(at_end ? "ends early" : "is damaged") +
                               " in the chat \"" + *other + "\" (" + where +
                               (what.empty() ? "" : ": " + what) +
                               "): the chats after it are not read.");
        } else {
            warnings.push_back(
                ends_early_warning(sax.single() ? sax.reading() : sax.kept(), where, at_end, what));
        }
    }
    if (!sax.found_export()) {
        not_an_export(path);
    }

    MessageFile out;
    out.format = MessageFileFormat::TelegramJson;
    out.files.push_back(path);
    ChatReading* read = &sax.reading();
    ExportChat chat = sax.root_chat();
    bool named = sax.root_named();
    if (!sax.single()) {
        // The header comes from this choice but the messages from the handler's own ranking, so
        // both must settle on the same chat; a change to one needs the other.
        const std::size_t chosen = select_export_chat(sax.chats(), options.chat, path);
        chat = sax.chats()[chosen];
        // In a whole account an empty name counts as none, whereas a file of one chat goes by
        // whether a name was given.
        named = !chat.name.empty();
        read = &sax.kept();
        out.whole_account = true;
    }
    if (named) {
        out.chat_name = chat.name;
    }
    if (!chat.type.empty()) {
        out.chat_type = chat.type;
    }
    out.chat_id = chat.id;
    // finish() gets the messages and the warnings while they are still in place; both are moved to
    // the result only afterwards.
    read->finish(warnings);
    mark_account_ids(read->messages, out.chat_type);
    out.messages = std::move(read->messages);
    out.local_times = read->local_times;
    out.undated = read->undated;
    out.warnings = std::move(warnings);
    return out;
}

std::vector<ExportChat> list_json_chats(const std::filesystem::path& path, std::string_view bytes) {
    if (!looks_like_export(bytes)) {
        return {};
    }
    // A named object, because the handler keeps a reference to its options.
    const ReadOptions none;
    ExportSax sax(ExportSax::Mode::Export, path, none, true);
    std::size_t mended = 0;
    parse_export(sax, bytes, mended);
    // Adds the chat that was cut to the list, with the messages counted up to the fault.
    if (sax.fault() && !sax.root_done()) {
        sax.close_open_chat();
    }
    return sax.whole_account() ? sax.chats() : std::vector<ExportChat>{};
}

} // namespace orvex::run::detail
