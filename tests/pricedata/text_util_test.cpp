/*
 * Holds the project's decimal parser to the exact results of std::from_chars, then pins down where
 * the two differ on purpose and which bytes count as blanks. Comparison is by bit pattern, so an
 * error in the last binary digit fails. A table covers the chosen edge cases, and a seeded random
 * run covers ordinary numbers of up to 15 digits.
 */
#include "pricedata/text_util.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace orvex::pricedata::detail {
namespace {

// The bits std::from_chars gives for a text with "." as the point.
std::uint64_t from_chars_bits(const std::string& s) {
    double v = 0.0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    // Bits also tell -0.0 from 0.0, which == would treat as equal.
    return std::bit_cast<std::uint64_t>(v);
}

TEST(ParseDecimal, GivesTheBitsOfFromChars) {
    const char* const texts[] = {"0",
                                 "1520",
                                 "1520.131",
                                 "-1519.863",
                                 "+2.5",
                                 "0.1",
                                 "0.3",
                                 "123456789012345",
                                 "1234567890.12345",
                                 "1234567890123456",        // 16 digits: the general path
                                 "12345678901234567890123", // wraps the fast path's integer
                                 "0.000000000000001",
                                 "00000000000000001.5",
                                 "1.",
                                 ".5",
                                 "1e3",
                                 "2.5E-2"};
    for (const std::string s : texts) {
        const double v = parse_decimal(s);
        // std::from_chars rejects a leading plus, so the reference gets the text without it.
        const std::string plain = s[0] == '+' ? s.substr(1) : s;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(v), from_chars_bits(plain)) << s;
    }
    // The fixed seed gives the same 20000 texts in each run, so a failure can be repeated.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // Below 10^15, so 15 digits at most. Such an integer and the powers of ten up to 10^15 are
        // exact as doubles, so a single division can round to the same bits as the reference.
        const auto mantissa = static_cast<long long>(rng() % 1000000000000000ull);
        const auto places = static_cast<int>(rng() % 16);
        std::string s = std::to_string(mantissa);
        if (places > 0) {
            const auto n = static_cast<std::size_t>(places);
            if (s.size() <= n) {
                // Leaves at least one digit before the point: 42 with 3 places becomes "0042" here
                // and "0.042" below.
                s = std::string(n + 1 - s.size(), '0') + s;
            }
            s = s.substr(0, s.size() - n) + "." + s.substr(s.size() - n);
        }
        // ASSERT stops at the first mismatch instead of printing up to 20000 of them.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(parse_decimal(s)), from_chars_bits(s)) << s;
    }
}

TEST(ParseDecimal, CommaIsThePointAndJunkIsNotANumber) {
    EXPECT_EQ(parse_decimal("2040,25"), 2040.25);
    EXPECT_EQ(parse_decimal("-0,5"), -0.5);
    // The whole text must be a number. std::from_chars would take the 1 of "1e" and the 12 of
    // "12a", and would accept "nan" and "inf" as values; here they all report failure as NaN.
    for (const char* s :
         {"", "-", "+", ".", "1.2.3", "1,2,3", "12a", " 12", "nan", "inf", "--1", "1e", "0x10"}) {
        EXPECT_TRUE(std::isnan(parse_decimal(s))) << s;
    }
}

TEST(IsSpace, BlanksAndControlSeparatorsOnly) {
    std::string spaces;
    // Walks all 256 byte values; those above 127 turn negative where char is signed and must not
    // count as blanks.
    for (int c = 0; c < 256; ++c) {
        if (is_space(static_cast<char>(c))) {
            spaces += static_cast<char>(c);
        }
    }
    // Listed in ascending order, as the loop collects them. The zero byte and 0xA0 are not among
    // them.
    EXPECT_EQ(spaces, std::string("\t\n\v\f\r\x1c\x1d\x1e\x1f "));
}

} // namespace
} // namespace orvex::pricedata::detail
