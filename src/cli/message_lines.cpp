/*
 * Converts between JSON lines and the parser's values: LineReader cuts the stream into lines,
 * message_text gets the message out of one, and append_signal_json writes the signal. Reading has
 * two stages, a hand-written scanner for common lines and the JSON library for whatever the
 * scanner declines. The scanner may decline a valid line at little cost, but a line it accepts
 * gets no second look, so its answer has to agree with the library's.
 */
#include "cli/message_lines.h"

#include "signal/utf8.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <utility>

namespace orvex::cli {

namespace {

// The JSON library's reading of the line: the reference for every line the scanner below does
// not take.
std::optional<std::string> library_text(std::string_view line) {
    // The last argument turns exceptions off: a syntax error, or an empty line, gives a discarded
    // value that is neither string nor object and ends as nothing.
    const auto value = nlohmann::json::parse(line, nullptr, false);
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_object()) {
        const auto text = value.find("text");
        if (text != value.end() && text->is_string()) {
            return text->get<std::string>();
        }
    }
    return std::nullopt;
}

// A scanner for the lines messages usually come in: a string, or an object whose members are
// strings, integers, true, false or null. It answers only when it is sure; anything else it
// leaves to the library (nested values, fractions and exponents, bad bytes, syntax errors).
class Scanner {
public:
    // Keeps pointers into the caller's line, which must outlive the scanner.
    explicit Scanner(std::string_view line) : p_(line.data()), end_(line.data() + line.size()) {}

    // true: the line was read, and text holds the message or nothing; false: not sure.
    bool read(std::optional<std::string>& text) {
        skip_space();
        std::string value;
        if (at('"')) {
            if (!string(value)) {
                return false;
            }
            text = std::move(value);
        } else if (at('{')) {
            ++p_;
            if (!object(text)) {
                return false;
            }
        } else {
            return false;
        }
        skip_space();
        // Bytes left after the value mean the line is more than one JSON value, so the library
        // decides.
        return p_ == end_;
    }

private:
    bool at(char c) const { return p_ != end_ && *p_ == c; }

    // JSON's four space characters. The carriage return of a CRLF line, which LineReader leaves in
    // place, is skipped here.
    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n')) {
            ++p_;
        }
    }

    // After "{": the members; the last "text" member decides.
    bool object(std::optional<std::string>& text) {
        skip_space();
        if (at('}')) {
            ++p_;
            return true;
        }
        std::string key;
        std::string value;
        for (;;) {
            skip_space();
            // string() appends, so the key has to be emptied for each member.
            key.clear();
            if (!at('"') || !string(key)) {
                return false;
            }
            skip_space();
            if (!at(':')) {
                return false;
            }
            ++p_;
            skip_space();
            if (at('"')) {
                // Besides dropping the last member's text, this gives value a known state after it
                // was moved from.
                value.clear();
                if (!string(value)) {
                    return false;
                }
                if (key == "text") {
                    text = std::move(value);
                }
            } else if (scalar()) {
                // A later "text" that is no string cancels an earlier one: {"text":"a","text":1}
                // yields nothing.
                if (key == "text") {
                    text.reset();
                }
            } else {
                return false;
            }
            skip_space();
            // The loop then demands another key, so the trailing comma in {"a":1,} makes the scan
            // give up.
            if (at(',')) {
                ++p_;
                continue;
            }
            if (at('}')) {
                ++p_;
                return true;
            }
            return false;
        }
    }

    // true, false, null or an integer that any reader holds exactly.
    bool scalar() {
        // Just the prefix is compared. In "truex" the x stays behind, and object() gives up on
        // finding neither a comma nor a brace.
        for (const std::string_view word : {"true", "false", "null"}) {
            if (static_cast<std::size_t>(end_ - p_) >= word.size() &&
                std::string_view(p_, word.size()) == word) {
                p_ += word.size();
                return true;
            }
        }
        const char* q = p_;
        if (q != end_ && *q == '-') {
            ++q;
        }
        const char* const digits = q;
        while (q != end_ && *q >= '0' && *q <= '9') {
            ++q;
        }
        const auto n = q - digits;
        // Declines a lone minus sign, leading zeros such as 01, and more than 18 digits; 18 digits
        // always fit a signed 64-bit integer.
        if (n == 0 || n > 18 || (n > 1 && *digits == '0')) {
            return false;
        }
        if (q != end_ && (*q == '.' || *q == 'e' || *q == 'E')) {
            return false;
        }
        p_ = q;
        return true;
    }

    // A string at the opening quote, decoded into out.
    bool string(std::string& out) {
        ++p_;
        for (;;) {
            // Plain bytes are gathered as a run and appended in one go; out grows by runs and
            // decoded escapes in turn.
            const char* run = p_;
            bool ascii = true;
            while (p_ != end_ && *p_ != '"' && *p_ != '\\') {
                const auto c = static_cast<unsigned char>(*p_);
                // JSON does not allow raw control characters inside a string.
                if (c < 0x20) {
                    return false;
                }
                ascii = ascii && c < 0x80;
                ++p_;
            }
            const std::string_view chunk(run, static_cast<std::size_t>(p_ - run));
            // Checking run by run is enough: a quote or backslash is ASCII and cannot lie within a
            // valid multi-byte character, so no such character is split between runs.
            if (!ascii && !signal::valid_utf8(chunk)) {
                return false;
            }
            out.append(chunk);
            if (p_ == end_) {
                return false;
            }
            // Steps past the byte that ended the run: a quote closes the string, otherwise it was
            // a backslash.
            if (*p_++ == '"') {
                return true;
            }
            if (!escape(out)) {
                return false;
            }
        }
    }

    // After a backslash.
    bool escape(std::string& out) {
        if (p_ == end_) {
            return false;
        }
        const char c = *p_++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        unsigned cp = 0;
        if (!hex4(cp)) {
            return false;
        }
        // A low surrogate with no high one before it is no character.
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
                return false;
            }
            p_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, cp);
        return true;
    }

    // Adds four hex digits onto value, which must be 0 on entry: "00e9" gives 14 * 16 + 9 = 233.
    bool hex4(unsigned& value) {
        if (end_ - p_ < 4) {
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return false;
            }
            value = value * 16 + static_cast<unsigned>(digit);
        }
        return true;
    }

    // Encodes a code point in one to four bytes, six bits in each byte after the first: 0xE9
    // becomes C3 A9 and 0x20AC becomes E2 82 AC. The caller has already ruled out lone surrogates,
    // which have no UTF-8 form.
    static void append_utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    const char* p_;
    const char* end_;
};

// A number as the JSON library writes it.
void append_number(std::string& out, double v) {
    // JSON has no infinity or NaN, and to_chars requires a finite value.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    std::array<char, 64> buf;
    const char* end = nlohmann::detail::to_chars(buf.data(), buf.data() + buf.size(), v);
    // to_chars adds no terminating zero, so the length comes from the returned end.
    out.append(buf.data(), static_cast<std::size_t>(end - buf.data()));
}

} // namespace

std::optional<std::string> message_text(std::string_view line) {
    std::optional<std::string> text;
    // True with an empty text is a final answer too: {"id":5} returns nothing without asking the
    // library. After false, text may hold a half-read result, so it is not used.
    if (Scanner(line).read(text)) {
        return text;
    }
    return library_text(line);
}

void append_signal_json(std::string& out, const std::optional<signal::Signal>& s) {
    if (!s) {
        out += "null";
        return;
    }
    out += "{\"direction\":\"";
    // Goes in without escaping, so the direction's text must stay free of quotes, backslashes and
    // control characters.
    out += signal::to_text(s->direction);
    out += '"';
    // An absent entry leaves its key out instead of writing null.
    if (s->entry) {
        out += ",\"entry\":";
        append_number(out, *s->entry);
    }
    out += ",\"tp_list\":[";
    for (std::size_t i = 0; i < s->tp_list.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        append_number(out, s->tp_list[i]);
    }
    out += "],\"sl\":";
    append_number(out, s->sl);
    out += ",\"is_market\":";
    out += s->is_market ? "true" : "false";
    out += ",\"is_limit\":";
    out += s->is_limit ? "true" : "false";
    out += '}';
}

bool LineReader::next(std::string_view& line) {
    constexpr std::size_t BLOCK = 1u << 16;
    for (;;) {
        const std::size_t lf = buffer_.find('\n', pos_);
        if (lf != std::string::npos) {
            line = std::string_view(buffer_).substr(pos_, lf - pos_);
            pos_ = lf + 1;
            return true;
        }
        // Input left after the last line feed counts as a line; input that ends in a line feed
        // adds no empty one.
        if (eof_) {
            if (pos_ >= buffer_.size()) {
                return false;
            }
            line = std::string_view(buffer_).substr(pos_);
            pos_ = buffer_.size();
            return true;
        }
        // Drops the lines already handed out, which is what ends the life of the previous view. An
        // unfinished line moves to the front and grows by a block per pass until its line feed
        // arrives.
        buffer_.erase(0, pos_);
        pos_ = 0;
        const std::size_t kept = buffer_.size();
        buffer_.resize(kept + BLOCK);
        in_.read(buffer_.data() + kept, static_cast<std::streamsize>(BLOCK));
        buffer_.resize(kept + static_cast<std::size_t>(in_.gcount()));
        // A short read may still bring bytes, so the end is declared when a read brings none. The
        // stream's failed state after a short read makes the following one return 0.
        eof_ = in_.gcount() == 0;
    }
}

} // namespace orvex::cli
