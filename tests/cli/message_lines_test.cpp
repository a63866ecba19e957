/*
 * Holds three CLI routines to the behaviour of library code: text extraction and signal output to
 * nlohmann::json, line splitting to std::getline. Each test gives both sides the same input and
 * compares the results, so the expected values are computed by the library, apart from the one for
 * an absent signal. The inputs lean towards edge cases such as broken syntax, bad UTF-8, duplicate
 * keys, unusual doubles and very long lines.
 */
#include "cli/message_lines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

namespace orvex::cli {
namespace {

// What the JSON library makes of a line: the reference the reader must match on every line.
std::optional<std::string> library_reading(const std::string& line) {
    // With exceptions off, malformed input yields a discarded value instead of a throw. That value
    // is neither string nor object, so it ends at nullopt, the same answer as for valid JSON
    // without a text.
    const auto value = nlohmann::json::parse(line, nullptr, false);
    if (value.is_string()) {
        return value.get<std::string>();
    }
    // The library keeps the last of duplicate keys: "first" followed by 7 gives no text, while 7
    // followed by "last" gives "last".
    if (value.is_object() && value.contains("text") && value["text"].is_string()) {
        return value["text"].get<std::string>();
    }
    return std::nullopt;
}

TEST(MessageText, ReadsEveryLineAsTheJsonLibraryDoes) {
    // A fault anywhere spoils the whole line, even after a good text: 1e400 overflows a double and
    // the library rejects the line, whereas the thirty-digit integer falls back to a double and
    // the text is kept.
    const std::string lines[] = {
        R"("GOLD BUY @ 2350")",
        R"(  {"text": "gold sell", "id": 7}  )",
        R"({"id":-12,"flag":true,"none":null,"off":false,"text":"a\"b\\c\/d\b\f\n\r\t"})",
        R"({"text":"\u00e9\u20ac\ud83d\ude80\u0000x"})",
        R"({"t\u0065xt":"escaped key"})",
        R"({"text":"first","text":"last"})",
        R"({"text":"first","text":7})",
        R"({"text":7,"text":"last"})",
        R"({"text":["gold"]})",
        R"({"text":{"a":1}})",
        R"({"text":"x","n":1.5})",
        R"({"text":"x","n":1e400})",
        R"({"text":"x","n":01})",
        R"({"text":"x","n":-})",
        R"({"text":"x","n":123456789012345678901234567890})",
        R"({"text":"x","n":[1,{"b":[2]}]})",
        R"({"id":1})",
        R"({})",
        R"([])",
        R"(7)",
        R"(null)",
        R"("unterminated)",
        R"({"text":"x",})",
        R"({"text":"x"} trailing)",
        R"({"text":"x"}})",
        R"({"text" "x"})",
        R"({'text':'x'})",
        R"({"text":"\x"})",
        R"({"text":"\u12"})",
        R"({"text":"\ud83d"})",
        R"({"text":"\ude80"})",
        R"({"text":"\ud83d\u0041"})",
        "{\"text\":\"tab\there\"}",
        "{\"text\":\"unit separator \x1f\"}",
        "{\"text\":\"caf\xc3\xa9 \xf0\x9f\x9a\x80\"}",
        "{\"text\":\"bad \xc3\x28\"}",
        "{\"text\":\"overlong \xc0\xaf\"}",
        "{\"text\":\"surrogate \xed\xa0\x80\"}",
        "{\"text\":\"cut \xe2\x82\"}",
        "\xef\xbb\xbf{\"text\":\"after a byte order mark\"}",
        "{\"text\":\"x\"}\r",
        std::string("{\"text\":\"nul\0\"}", 14),
        std::string("\0", 1),
        "",
        " ",
        "{\"text\":\"" + std::string(100000, 'a') + "\"}",
        std::string(10000, '[') + std::string(10000, ']'),
    };
    for (const auto& line : lines) {
        EXPECT_EQ(message_text(line), library_reading(line)) << line.substr(0, 80);
    }
}

TEST(AppendSignalJson, WritesWhatTheJsonLibraryDumps) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> price(-3000.0, 30000.0);
    // The library dumps NaN and infinity as null, so the writer has to do the same.
    const double special[] = {0.0,
                              -0.0,
                              2350.0,
                              2350.5,
                              0.1 + 0.2,
                              1e-7,
                              1e21,
                              1e16,
                              123456789012345678.0,
                              5e-324,
                              std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()};
    for (int i = 0; i < 2000; ++i) {
        signal::Signal s;
        s.direction = i % 2 ? signal::Direction::Sell : signal::Direction::Buy;
        const auto pick = [&](int k) {
            // Indexes 0 to 11 take a special value. Higher ones take a random price: odd indexes
            // keep two decimals, even ones are divided by 7 to get a long fraction.
            return k < 12 ? special[k] : std::round(price(rng) * 100.0) / (k % 2 ? 100.0 : 7.0);
        };
        if (i % 3) {
            s.entry = pick(i % 40);
        }
        // Gives zero to three targets; i = 7 takes the special values 7, 8 and 9.
        for (int k = 0; k < i % 4; ++k) {
            s.tp_list.push_back(pick((i + k) % 30));
        }
        s.sl = pick((i * 7) % 50);
        s.is_market = i % 5 == 0;
        s.is_limit = i % 7 == 0;
        // The ordered variant keeps the keys as inserted; plain json would sort them and the
        // strings would differ.
        nlohmann::ordered_json want;
        want["direction"] = signal::to_text(s.direction);
        if (s.entry) {
            want["entry"] = *s.entry;
        }
        want["tp_list"] = s.tp_list;
        want["sl"] = s.sl;
        want["is_market"] = s.is_market;
        want["is_limit"] = s.is_limit;
        std::string got;
        append_signal_json(got, s);
        ASSERT_EQ(got, want.dump()) << i;
    }
    std::string none;
    append_signal_json(none, std::nullopt);
    EXPECT_EQ(none, "null");
}

TEST(LineReader, SplitsAsGetlineDoes) {
    // A final newline adds no empty line, but a blank line in the middle counts, so "a\n\nb" gives
    // three lines. A carriage return stays in the text.
    const std::string inputs[] = {"",
                                  "a",
                                  "a\n",
                                  "a\n\nb",
                                  "\n",
                                  "a\r\nb\n",
                                  std::string(200000, 'x') + "\n" + std::string(70000, 'y')};
    for (const auto& input : inputs) {
        std::istringstream a(input), b(input);
        std::vector<std::string> want, got;
        for (std::string line; std::getline(a, line);) {
            want.push_back(line);
        }
        LineReader reader(b);
        for (std::string_view line; reader.next(line);) {
            got.emplace_back(line);
        }
        EXPECT_EQ(got, want) << input.substr(0, 20);
    }
}

} // namespace
} // namespace orvex::cli
