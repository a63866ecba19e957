/*
 * Checks extended recognition against two references: a corpus of channel styles with hand-set
 * answers, and parse_signal, here called the cascade, for messages it can already read in full.
 * Standard recognition must equal parse_signal on the whole corpus. The last test repeats the very
 * long inputs for the extended path, where the signal at the front has to survive whatever follows
 * it.
 */
#include "signal/parse_signal.h"
#include "signal/recognition.h"
#include "signal/signal_printer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace orvex::signal {

namespace {

// One row of tests/data/signal/styles.jsonl: a channel style and what a trader reads in it.
struct StyleRow {
    std::string style;
    std::string text;
    double pip_size = DEFAULT_PIP_SIZE;
    std::optional<Signal> expected;
};

// Writes a price as a trader would. std::to_string gives six decimals, so 2350.5 starts as
// "2350.500000" and ends as "2350.5". For 2350 the stripping stops at the decimal point, which
// protects the zero of the number itself, and then the point is dropped.
std::string price_text(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

// A null signal leaves expected empty, meaning that the text must not be read as one. A missing
// key throws and fails the test. A file that cannot be opened yields no rows, which the minimum
// row count in the corpus test catches.
std::vector<StyleRow> style_rows() {
    std::ifstream in(std::filesystem::path(ORVEX_TEST_DATA_DIR) / "signal" / "styles.jsonl");
    std::vector<StyleRow> rows;
    for (std::string line; std::getline(in, line);) {
        const auto j = nlohmann::json::parse(line);
        StyleRow row{j.at("style"), j.at("text"), j.value("pip_size", DEFAULT_PIP_SIZE), {}};
        if (const auto& s = j.at("signal"); !s.is_null()) {
            Signal signal;
            signal.direction = s.at("direction") == "BUY" ? Direction::Buy : Direction::Sell;
            if (!s.at("entry").is_null()) {
                signal.entry = s.at("entry").get<double>();
            }
            signal.tp_list = s.at("tp_list").get<std::vector<double>>();
            signal.sl = s.at("sl");
            signal.is_market = s.at("is_market");
            signal.is_limit = s.at("is_limit");
            row.expected = signal;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

TEST(ExtendedRecognition, ReadsEveryStyleOfTheCorpus) {
    const auto rows = style_rows();
    ASSERT_GE(rows.size(), 40u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.style);
        EXPECT_EQ(recognise_signal(row.text, Recognition::Extended, row.pip_size), row.expected)
            << "message: " << row.text;
    }
}

TEST(ExtendedRecognition, StandardIsTheCascade) {
    for (const auto& row : style_rows()) {
        // The pip size passed here must have no effect, as parse_signal takes none.
        EXPECT_EQ(recognise_signal(row.text, Recognition::Standard, 0.1), parse_signal(row.text))
            << row.style;
    }
}

// Messages whose every part the cascade reads already, in varied layouts: extended recognition
// gives the cascade's answer for each.
TEST(ExtendedRecognition, AgreesWithTheCascadeOnCompleteSignals) {
    const char* headers[] = {"XAUUSD {d}", "GOLD {d} NOW", "{d} GOLD", "#XAUUSD {d} LIMIT"};
    const char* entries[] = {"Entry: {p}", "@ {p}", "Entry price: {p}", "Open at {p}"};
    const char* targets[] = {"TP{i}: {p}", "TP {p}", "Take profit {i}: {p}", "Target {i}: {p}",
                             "🎯 TP{i} {p}"};
    const char* stops[] = {"SL: {p}", "Stop loss: {p}", "SL {p}", "Stop: {p}", "⛔ SL {p}"};
    // Replaces the first occurrence of the key. Forms without it, such as "TP {p}" when the index
    // is filled in, come back unchanged.
    const auto fill = [](std::string form, const std::string& key, const std::string& value) {
        const auto at = form.find(key);
        return at == std::string::npos ? form : form.replace(at, key.size(), value);
    };
    std::mt19937 rng(2024);
    for (int n = 0; n < 2000; ++n) {
        const bool buy = rng() % 2 == 0;
        // Gives entries from 1800 to 2499.5 in steps of a half.
        const double entry = 1800 + rng() % 700 + (rng() % 2) * 0.5;
        const double side = buy ? 1 : -1;
        std::string text = fill(headers[rng() % 4], "{d}", buy ? "BUY" : "SELL") + "\n" +
                           fill(entries[rng() % 4], "{p}", price_text(entry));
        std::vector<std::string> lines;
        // The limit is drawn again on each pass: one target is certain, a second follows in two of
        // three cases, and a third after that in one of three.
        for (int i = 1; i <= 1 + static_cast<int>(rng() % 3); ++i) {
            // Target distances are 3 to 5, 6 to 8 and 9 to 11, so they never coincide and already
            // stand in the order the parser returns.
            const auto tp = price_text(entry + side * (3 * i + rng() % 3));
            lines.push_back(fill(fill(targets[rng() % 5], "{p}", tp), "{i}", std::to_string(i)));
        }
        const auto sl = price_text(entry - side * (4 + rng() % 6));
        // The stop lies 4 to 9 on the other side of the entry and goes before, between or after
        // the targets.
        lines.insert(lines.begin() + rng() % (lines.size() + 1), fill(stops[rng() % 5], "{p}", sl));
        for (const auto& line : lines) {
            text += "\n" + line;
        }
        const auto standard = parse_signal(text);
        // Without this check, two empty results would pass as agreement.
        ASSERT_TRUE(standard.has_value()) << text;
        ASSERT_EQ(recognise_signal(text, Recognition::Extended, 0.1), standard) << text;
    }
}

TEST(ExtendedRecognition, MegabyteMessages) {
    const std::string signal = "GOLD BUY @ 2350\nTP 2360\nSL 2340\n";
    const auto expected = parse_signal(signal);
    std::string chat;
    while (chat.size() < 1'000'000) {
        chat += "what a day on the markets, gold traders 😀 see you at 9\n";
    }
    EXPECT_EQ(recognise_signal(signal + chat, Recognition::Extended), expected);
    const std::string run(1'000'000, ' ');
    EXPECT_EQ(recognise_signal(signal + run, Recognition::Extended), expected);
    // Long runs where a label's hold, a list or a zone would be scanned again and again.
    for (const std::string shape : {"TP", "TP 2360 /", "Entry 2350 -", "@", "2,"}) {
        // The 2370 follows a million spaces after the open shape. Whatever becomes of it, entry
        // and stop must still come from the signal in front.
        const auto s = recognise_signal(signal + shape + run + "2370", Recognition::Extended);
        ASSERT_TRUE(s.has_value()) << shape;
        EXPECT_EQ(s->entry, 2350) << shape;
        EXPECT_EQ(s->sl, 2340) << shape;
    }
    std::string list = "GOLD BUY @ 2350\nSL 2340\nTP";
    while (list.size() < 1'000'000) {
        list += " 2360 /";
    }
    const auto long_list = recognise_signal(list, Recognition::Extended);
    ASSERT_TRUE(long_list.has_value());
    // Thousands of equal targets must collapse into one.
    EXPECT_EQ(long_list->tp_list, std::vector<double>{2360});
    std::string markers = "GOLD BUY\nSL: 2340\n";
    while (markers.size() < 1'000'000) {
        markers += "🎯⛔✅+";
    }
    EXPECT_EQ(recognise_signal(markers, Recognition::Extended), std::nullopt);
    std::string noise(1'000'000, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<char>((i * 7919) % 256);
    }
    if (const auto noisy = recognise_signal("gold buy tp sl " + noise, Recognition::Extended)) {
        EXPECT_FALSE(noisy->tp_list.empty());
    }
}

} // namespace

} // namespace orvex::signal
