/*
 * Compiles the phrase and instrument lists into patterns, and builds beside them literal scans
 * that rule out patterns before they are run. This holds only while every text a pattern accepts
 * contains one of its literals; a phrase whose literal is missing from its row would be passed
 * over silently.
 */
#include "signal/recognition_tables.h"

#include <stdexcept>
#include <string>

namespace orvex::signal {

namespace {

using detail::LiteralScan;

std::vector<Pattern> not_signal_patterns() {
    std::vector<Pattern> out;
    for (const auto& row : NOT_SIGNAL_PHRASES) {
        out.emplace_back(row.pattern);
    }
    return out;
}

LiteralScan not_signal_literals() {
    // The scan result is read as a 64-bit mask, one bit per phrase.
    static_assert(std::size(NOT_SIGNAL_PHRASES) <= 64, "one bit per row");
    std::vector<LiteralScan::Literal> literals;
    for (unsigned bit = 0; bit < std::size(NOT_SIGNAL_PHRASES); ++bit) {
        std::string_view rest = NOT_SIGNAL_PHRASES[bit].literals;
        while (!rest.empty()) {
            const auto bar = rest.find('|');
            // All literals of a row share its bit: "not|don" yields two entries. Without a bar,
            // substr takes the whole rest and the loop ends.
            literals.push_back({rest.substr(0, bar), bit, false});
            rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
        }
    }
    return LiteralScan(literals);
}

// An instrument or a pair of two currency codes (with or without "/"), as a whole word.
std::string instruments() {
    std::string codes;
    for (const auto code : CURRENCY_CODES) {
        codes += codes.empty() ? "" : "|";
        codes += code;
    }
    // The groups do not capture, and the outer one keeps the alternatives together when the text
    // is embedded in a longer pattern.
    std::string out = R"(\b(?:(?:)";
    out.append(codes).append(")/?(?:").append(codes).append(")");
    for (const auto name : OTHER_INSTRUMENTS) {
        out.append("|").append(name);
    }
    return out.append(R"()\b)");
}

LiteralScan instrument_literals() {
    std::vector<LiteralScan::Literal> literals;
    for (const auto code : CURRENCY_CODES) {
        literals.push_back({code, 0, true});
    }
    for (const auto name : OTHER_INSTRUMENTS) {
        // A name is cut at its slash, so "xag/usd" is scanned for as "xag".
        literals.push_back({name.substr(0, name.find('/')), 0, true});
    }
    return LiteralScan(literals);
}

RecognitionTables build_tables() {
    const std::string instrument = instruments();
    return RecognitionTables{
        not_signal_patterns(),
        not_signal_literals(),
        Pattern(instrument),
        // Hash tags and emoji around the name, a price after it: still only the instrument.
        Pattern(std::string(R"(\A[^\p{L}\p{N}]*+)").append(instrument).append(R"([^\p{L}]*+\z)")),
        instrument_literals(),
    };
}

} // namespace

const RecognitionTables& recognition_tables() {
    static const RecognitionTables tables = build_tables();
    return tables;
}

} // namespace orvex::signal
