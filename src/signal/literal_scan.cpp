/*
 * Finds literals in one pass by comparing, at each byte of the text, only those that start with
 * that byte.
 */
#include "signal/literal_scan.h"

#include "signal/keyword_gate.h"

namespace orvex::signal::detail {

namespace {

constexpr bool ascii_word(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

LiteralScan::LiteralScan(std::span<const Literal> literals) {
    for (const Literal& literal : literals) {
        // A literal's text must not be empty, because front() is read.
        by_first_byte_[static_cast<unsigned char>(literal.text.front())].push_back(literal);
    }
}

std::uint64_t LiteralScan::bits_in(std::string_view lower) const {
    if (folds_to_ascii_letter(lower)) {
        return ~std::uint64_t{0};
    }
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const auto& candidates = by_first_byte_[static_cast<unsigned char>(lower[i])];
        for (const Literal& literal : candidates) {
            // compare stops at the end of the text, so a literal cut off there does not match.
            if ((literal.word_start && i > 0 && ascii_word(lower[i - 1])) ||
                lower.compare(i, literal.text.size(), literal.text) != 0) {
                continue;
            }
            // Literals may share a bit, which any of them sets.
            bits |= std::uint64_t{1} << literal.bit;
        }
    }
    return bits;
}

} // namespace orvex::signal::detail
