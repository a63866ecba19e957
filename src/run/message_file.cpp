/*
 * Reads a chat's messages from a JSON export or from JSON lines into one common form.
 * read_message_file first tries the content as a single document and otherwise goes through it
 * line by line; both ways hand each message to message_of, which uses unix_seconds_of for times
 * and text_of for the text. The first message without an integer id or a usable date ends the read
 * with a MessageFileError, so a caller never gets a partial list.
 */
#include "run/message_file.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

namespace orvex::run {

using nlohmann::json;

namespace {

// The dates a message may carry, in seconds since 1970: the years 1 to 9999.
constexpr std::int64_t FIRST_SECOND = -62135596800;
constexpr std::int64_t LAST_SECOND = 253402300799;

// "YYYY-MM-DDTHH:MM:SS" (or with a blank), optionally with fractions and "Z" or "±HH:MM";
// a time without zone is UTC.
std::optional<std::int64_t> parse_date_text(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    char sep = 0;
    // %n stores how many characters were consumed and does not add to the returned count, hence 7.
    // For "2024-03-05T08:14:00Z" used is 19 and the rest is "Z".
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &y, &mo, &d, &sep, &h, &mi, &s,
                    &used) != 7 ||
        (sep != 'T' && sep != ' ')) {
        return std::nullopt;
    }
    const std::chrono::year_month_day day{std::chrono::year(y),
                                          std::chrono::month(static_cast<unsigned>(mo)),
                                          std::chrono::day(static_cast<unsigned>(d))};
    // ok() refuses days that do not exist, such as 2024-02-30. Second 60 is let through for leap
    // seconds and carries over: 23:59:60 becomes 00:00:00 of the next day.
    if (!day.ok() || h > 23 || mi > 59 || s > 60) {
        return std::nullopt;
    }
    std::string rest = text.substr(static_cast<std::size_t>(used));
    // Fractions are dropped, not rounded: ".999Z" leaves "Z", and a fraction with nothing behind
    // it leaves an empty rest, which means UTC.
    if (!rest.empty() && rest[0] == '.') {
        const auto end = rest.find_first_not_of("0123456789", 1);
        rest = end == std::string::npos ? "" : rest.substr(end);
    }
    std::chrono::minutes offset{0};
    if (!rest.empty() && rest != "Z") {
        int oh = 0, om = 0;
        // The zone must be exactly six characters long, so "+02:00" is read while "+0200" and
        // "+02" make the whole date unreadable.
        if ((rest[0] != '+' && rest[0] != '-') || rest.size() != 6 ||
            std::sscanf(rest.c_str() + 1, "%2d:%2d", &oh, &om) != 2) {
            return std::nullopt;
        }
        offset = std::chrono::minutes((rest[0] == '-' ? -1 : 1) * (oh * 60 + om));
    }
    // The offset is subtracted to get UTC: 08:14:00+02:00 becomes 06:14:00.
    return (std::chrono::sys_days(day) + std::chrono::hours(h) + std::chrono::minutes(mi) +
            std::chrono::seconds(s) - offset)
        .time_since_epoch()
        .count();
}

// Unix seconds as a number or a text of digits, or a date text. A count too large for 64 bits
// is kept as the largest one, which the range check then refuses.
std::optional<std::int64_t> unix_seconds_of(const json& value) {
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    // Has to come before the signed test, since nlohmann's is_number_integer() is also true for
    // unsigned numbers and a value of 2^63 read as int64_t would turn negative.
    if (value.is_number_unsigned()) {
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(value.get<std::uint64_t>(), largest));
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        // Digits alone are a count of seconds, so "1709626440" means 2024-03-05 08:14:00 UTC. Any
        // other character, a minus sign included, sends the text to parse_date_text.
        if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
            std::int64_t seconds = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), seconds);
            // On overflow from_chars leaves seconds at 0, which would pass as a valid date in 1970
            // without this check.
            return error == std::errc::result_out_of_range ? largest : seconds;
        }
        return parse_date_text(text);
    }
    return std::nullopt;
}

// Text given as a string, or as an array of strings and entity objects with a "text" member.
std::optional<std::string> text_of(const json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::string out;
    // Joins the parts without a separator: ["Buy ", {"type": "bold", "text": "gold"}] gives "Buy
    // gold". Parts of another shape are skipped, and an empty array gives an empty text rather
    // than none.
    for (const json& part : value) {
        if (part.is_string()) {
            out += part.get<std::string>();
        } else if (part.is_object() && part.contains("text") && part["text"].is_string()) {
            out += part["text"].get<std::string>();
        }
    }
    return out;
}

Message message_of(const json& m, const std::string& where) {
    if (!m.is_object() || !m.contains("id") || !m["id"].is_number_integer()) {
        throw MessageFileError(where + ": a message needs an integer \"id\"");
    }
    const std::int64_t id = m["id"].get<std::int64_t>();
    std::optional<std::int64_t> seconds;
    // date_unixtime wins because it is free of time zones, whereas a date text without a zone is
    // taken as UTC. If it is present but unreadable, date is not tried and the message is refused.
    if (m.contains("date_unixtime")) {
        seconds = unix_seconds_of(m["date_unixtime"]);
    } else if (m.contains("date")) {
        seconds = unix_seconds_of(m["date"]);
    }
    if (!seconds) {
        throw MessageFileError(where + ": message " + std::to_string(id) + " has no readable date");
    }
    if (*seconds < FIRST_SECOND || *seconds > LAST_SECOND) {
        throw MessageFileError(where + ": message " + std::to_string(id) +
                               " has a date outside the years 1 to 9999");
    }
    Message out{id, engine::Timestamp(std::chrono::seconds(*seconds)),
                m.contains("text") ? text_of(m["text"]) : std::nullopt};
    // Telegram Desktop exports say when a message was last edited; an unreadable edit time
    // only loses the mark.
    std::optional<std::int64_t> edited;
    if (m.contains("edited_unixtime")) {
        edited = unix_seconds_of(m["edited_unixtime"]);
    } else if (m.contains("edited")) {
        edited = unix_seconds_of(m["edited"]);
    }
    // An edit time outside the range is dropped here, whereas the same fault in the message's own
    // date throws.
    if (edited && *edited >= FIRST_SECOND && *edited <= LAST_SECOND) {
        out.edited = engine::Timestamp(std::chrono::seconds(*edited));
    }
    return out;
}

} // namespace

MessageFile read_message_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw MessageFileError("Cannot open messages file: " + path.string());
    }
    // The whole content is held in memory because it may be parsed twice, first as one document
    // and then by line.
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string content = buffer.str();

    MessageFile out;
    // With exceptions turned off, a parse error gives a discarded value. Several JSON lines are
    // not one valid document and so fall through to the line reader, as does a single line, which
    // parses but has no "messages" member. An empty file ends there too and gives an empty list.
    const json whole = json::parse(content, nullptr, false);
    if (!whole.is_discarded() && whole.is_object() && whole.contains("messages")) {
        if (!whole["messages"].is_array()) {
            throw MessageFileError(path.string() + ": \"messages\" is not an array");
        }
        if (whole.contains("name") && whole["name"].is_string()) {
            out.chat_name = whole["name"].get<std::string>();
        }
        for (const json& m : whole["messages"]) {
            out.messages.push_back(message_of(m, path.string()));
        }
        return out;
    }
    std::istringstream lines(content);
    std::string line;
    // Blank lines are counted although they are skipped, so the number in an error text matches
    // the line in the file. The file is opened in binary mode, which is why "\r" counts as blank.
    for (int number = 1; std::getline(lines, line); ++number) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        const std::string where = path.string() + ":" + std::to_string(number);
        const json m = json::parse(line, nullptr, false);
        if (m.is_discarded()) {
            throw MessageFileError(where + ": not a JSON line");
        }
        out.messages.push_back(message_of(m, where));
    }
    return out;
}

} // namespace orvex::run
