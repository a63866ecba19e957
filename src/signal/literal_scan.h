#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace orvex::signal::detail {

// Which of a fixed set of literals occur in a lower-case text, found in one pass. Each literal
// stands for a bit; a pattern that cannot match without one of its literals is searched only
// when its bit is set, which spares most messages every search.
class LiteralScan {
public:
    struct Literal {
        std::string_view text; // lower case; must outlive the scan
        unsigned bit;          // below 64
        bool word_start;       // only where no ASCII letter, digit or "_" comes before
    };

    explicit LiteralScan(std::span<const Literal> literals);

    // The bits of the literals in `lower`; every bit for a text where a caseless pattern finds
    // letters that a literal does not (folds_to_ascii_letter).
    std::uint64_t bits_in(std::string_view lower) const;

private:
    std::array<std::vector<Literal>, 256> by_first_byte_;
};

} // namespace orvex::signal::detail
