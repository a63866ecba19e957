#include "signal/keyword_gate.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <vector>

namespace orvex::signal::detail {

namespace {

struct Literal {
    std::string_view text;
    Key key;
    bool word_start = false; // only where a word can start: after no ASCII word character
    bool then_digit = false; // followed by a digit (or a byte that may start one)
};

constexpr Literal LITERALS[] = {
    // Each instrument of the other-instrument pattern by the start of its spellings; "usd"
    // stands for usdjpy, usdcad and usdchf.
    {"xag", Key::instrument, true},
    {"eur", Key::instrument, true},
    {"gbp", Key::instrument, true},
    {"usd", Key::instrument, true},
    {"aud", Key::instrument, true},
    {"nzd", Key::instrument, true},
    {"cad", Key::instrument, true},
    {"btc", Key::instrument, true},
    {"eth", Key::instrument, true},
    {"silver", Key::instrument, true},
    {"bitcoin", Key::instrument, true},
    {"nas", Key::instrument, true},
    {"us3", Key::instrument, true},
    {"us5", Key::instrument, true},
    {"dji", Key::instrument, true},
    {"nq1", Key::instrument, true},
    {"crude", Key::instrument, true},
    {"oil", Key::instrument, true},
    {"wti", Key::instrument, true},
    {"brent", Key::instrument, true},
    {"uso", Key::instrument, true},
    {"uko", Key::instrument, true},
    {"platinum", Key::instrument, true},
    {"palladium", Key::instrument, true},
    {"copper", Key::instrument, true},
    {"natgas", Key::instrument, true},
    {"ng", Key::instrument, true},
    {"buy", Key::buy_word, true},
    {"long", Key::buy_word, true},
    {"bull", Key::buy_word, true},
    {"upside", Key::buy_word, true},
    {"sell", Key::sell_word, true},
    {"short", Key::sell_word, true},
    {"bear", Key::sell_word, true},
    {"downside", Key::sell_word, true},
    {"now", Key::market_word, true},
    {"market", Key::market_word, true},
    {"instantly", Key::market_word, true},
    {"immediately", Key::market_word, true},
    {"current", Key::market_word, true},
    // "buy limit", "sell stop" and the other pairs end in one of these
    {"limit", Key::limit_word, true},
    {"pending", Key::limit_word, true},
    {"stop", Key::limit_word, true},
    {"sl", Key::stop_word, true},
    {"stop", Key::stop_word, true},
    {"risk", Key::stop_word, true},
    {"protect", Key::stop_word, true},
    {"invalidation", Key::stop_word, true},
    {"cut", Key::stop_word, true},
    {"tp", Key::tp_word, true},
    {"t", Key::tp_word, true, true},
    {"take", Key::tp_word, true},
    {"profit", Key::tp_word, true},
    {"goal", Key::tp_word, true},
    {"target", Key::tp_word, true},
    {"objective", Key::tp_word, true},
    {"aim", Key::tp_word, true},
    {"mark", Key::tp_word, true},
    {"exit", Key::tp_word, true},
    {"close", Key::tp_word, true},
    {"price", Key::tp_word, true},
    {"pt", Key::tp_word, true},
    {"bullish", Key::tp_word, true},
    {"bearish", Key::tp_word, true},
    {"first", Key::tp_word, true},
    {"second", Key::tp_word, true},
    {"next", Key::tp_word, true},
    {"pip", Key::pip_unit},
    {"point", Key::pip_unit},
    {"pt", Key::pip_unit},
    {"entry", Key::entry},
    {"enter", Key::enter},
    {"@", Key::at_sign},
    {"\xEF\xBC\xA0", Key::at_sign}, // U+FF20 fullwidth commercial at
    {"price", Key::price},
    {"open", Key::open},
    {"now", Key::now},
    {"buy", Key::buy_or_sell},
    {"sell", Key::buy_or_sell},
    {"xauusd", Key::xauusd},
    {"key", Key::key},
    {"coiling", Key::ranging},
    {"trading", Key::ranging},
    {"sitting", Key::ranging},
    {"holding", Key::ranging},
    {"ranging", Key::ranging},
    {"around", Key::around},
    {"near", Key::around},
    {"at", Key::around},
    {"current", Key::current},
    {"sl", Key::sl},
    {"stop", Key::stop},
    {"risk", Key::risk},
    {"invalidation", Key::invalidation},
    {"protect", Key::protect},
    {"cut", Key::cut},
    {"\xE2\x9B\x94", Key::sl_marker},     // U+26D4
    {"\xF0\x9F\x9A\xAB", Key::sl_marker}, // U+1F6AB
    {"\xF0\x9F\x94\xB4", Key::sl_marker}, // U+1F534
    {"\xE2\x9D\x8C", Key::sl_marker},     // U+274C
    {"\xF0\x9F\x9B\x91", Key::sl_marker}, // U+1F6D1
    {"dl", Key::dl_al},
    {"al", Key::dl_al},
    {"below", Key::below_above},
    {"above", Key::below_above},
};

// Up to eight bytes of the text from i, the rest zero: literals compare with one AND.
std::uint64_t window(std::string_view s, std::size_t i) {
    std::uint64_t w = 0;
    if (i + 8 <= s.size()) {
        std::memcpy(&w, s.data() + i, 8); // one load
    } else {
        std::memcpy(&w, s.data() + i, s.size() - i);
    }
    return w;
}

// The literals of one text: the keys it gives at a word start and anywhere.
struct Entry {
    std::string_view text;
    std::uint64_t head = 0; // its first eight bytes, as window() reads them
    std::uint64_t head_mask = 0;
    bool then_digit = false;
    KeyMask at_word_start = 0;
    KeyMask anywhere = 0;

    bool at(std::string_view s, std::size_t i, std::uint64_t w) const {
        return (w & head_mask) == head && (text.size() <= 8 || s.substr(i).starts_with(text));
    }
};

struct Table {
    std::array<std::vector<Entry>, 256> by_first_byte;
    // Whether any literal starts with the two bytes (a literal of one byte: with the first and
    // any second byte), by first byte + 256 * second byte: most places of a text are passed
    // over on one test.
    std::bitset<std::size_t{256} * 256> starts;
};

const Table& table() {
    static const Table t = [] {
        Table out;
        for (const Literal& l : LITERALS) {
            auto& entries = out.by_first_byte[static_cast<unsigned char>(l.text.front())];
            auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
                return e.text == l.text && e.then_digit == l.then_digit;
            });
            if (it == entries.end()) {
                Entry e;
                e.text = l.text;
                e.then_digit = l.then_digit;
                const std::size_t n = std::min<std::size_t>(8, l.text.size());
                std::memcpy(&e.head, l.text.data(), n);
                e.head_mask = n == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
                it = entries.insert(entries.end(), e);
            }
            (l.word_start ? it->at_word_start : it->anywhere) |= key(l.key);
            const auto first = static_cast<unsigned char>(l.text[0]);
            for (unsigned second = 0; second < 256; ++second) {
                if (l.text.size() == 1 || static_cast<unsigned char>(l.text[1]) == second) {
                    out.starts.set(first + 256 * second);
                }
            }
        }
        return out;
    }();
    return t;
}

constexpr bool ascii_word(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

bool folds_to_ascii_letter(std::string_view lower) {
    return lower.find("\xC5\xBF") != std::string_view::npos ||
           lower.find("\xE2\x84\xAA") != std::string_view::npos;
}

KeyMask keys_in(std::string_view lower) {
    if (folds_to_ascii_letter(lower)) {
        return ~KeyMask{0};
    }
    const Table& t = table();
    KeyMask found = 0;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const auto c = static_cast<unsigned char>(lower[i]);
        const unsigned second = i + 1 < lower.size() ? static_cast<unsigned char>(lower[i + 1]) : 0;
        if (!t.starts[c + 256 * second]) {
            continue;
        }
        // A non-ASCII byte before may end a character that is no word character.
        const bool word_start = i == 0 || !ascii_word(lower[i - 1]);
        const std::uint64_t w = window(lower, i);
        for (const Entry& e : t.by_first_byte[c]) {
            const KeyMask gives = (word_start ? e.at_word_start : 0) | e.anywhere;
            if ((gives & ~found) == 0 || !e.at(lower, i, w)) {
                continue;
            }
            if (e.then_digit) {
                const std::size_t next = i + e.text.size();
                if (next >= lower.size() || !((lower[next] >= '0' && lower[next] <= '9') ||
                                              static_cast<unsigned char>(lower[next]) >= 0x80)) {
                    continue;
                }
            }
            found |= gives;
        }
    }
    return found;
}

} // namespace orvex::signal::detail
