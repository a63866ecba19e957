/*
 * Checks three CSV helpers on inputs written out in the code: reading times, reading numbers and
 * turning UTF-16 bytes into UTF-8. The time and number tests run tables of cases through a loop
 * that prints the input text on failure. Inputs that must be refused stand beside those that must
 * be read, since a wrong guess would give a plausible but false time or price.
 */
#include "test_support.h"

#include "pricedata/csv/ext_times.h"
#include "pricedata/csv/number_style.h"
#include "pricedata/csv/utf16.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvex::pricedata::detail {
namespace {

// Folds the time and its utc flag into one string, so a single comparison catches a wrong instant
// as well as a wrong flag.
std::string shown(const std::optional<ExtTime>& t) {
    if (!t) {
        return "none";
    }
    return format_timestamp(engine::Timestamp{t->time.time_since_epoch()}) + (t->utc ? " UTC" : "");
}

TEST(ExtTimes, ReadsWhatTheTablesCannot) {
    struct Case {
        const char* text;
        DateOrder order;
        const char* expected;
    };
    // Ten digits count seconds, 13 milliseconds and 16 microseconds since 1970. A written offset
    // is subtracted to reach UTC: 05:00 at -0500 gives 10:00.
    const Case cases[] = {
        {"1704153600", DateOrder::tables, "2024-01-02 00:00:00 UTC"},
        {"1704153600123", DateOrder::tables, "2024-01-02 00:00:00.123000 UTC"},
        {"1704153600123456", DateOrder::tables, "2024-01-02 00:00:00.123456 UTC"},
        {"17041536001", DateOrder::tables, "none"}, // eleven digits: no unit
        {"02.01.2024 12:00:00.000 GMT+0200", DateOrder::tables, "2024-01-02 10:00:00 UTC"},
        {"2024.01.02 12:00:00 UTC+02:00", DateOrder::tables, "2024-01-02 10:00:00 UTC"},
        {"2024.01.02 05:00:00 -0500", DateOrder::tables, "2024-01-02 10:00:00 UTC"},
        {"2024-01-02T10:00:00Z", DateOrder::tables, "2024-01-02 10:00:00 UTC"},
        {"2024.01.02 10:00:00 GMT", DateOrder::tables, "2024-01-02 10:00:00 UTC"},
        {"2024-01-02", DateOrder::tables, "2024-01-02 00:00:00"}, // a date's own minus signs
        {"20240101 190000154", DateOrder::tables, "2024-01-01 19:00:00.154000"},
        {"02/01/2024 10:00", DateOrder::tables, "2024-02-01 10:00:00"},
        {"02/01/2024 10:00", DateOrder::day_first, "2024-01-02 10:00:00"},
        {"13/01/2024 000000", DateOrder::day_first, "2024-01-13 00:00:00"},
        {"02.13.2024 10:00:00", DateOrder::month_first, "2024-02-13 10:00:00"},
        {"31/02/2024 10:00", DateOrder::day_first, "none"},
        {"2024.01.02 10:00:00 GMT+2:00", DateOrder::tables, "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown(ExtTimes(c.order).read(c.text)), c.expected) << c.text;
    }
}

TEST(NumberStyle, ThousandsSeparatorsBothWaysAndSuffixes) {
    EXPECT_EQ(thousands_style("2,063.15"), NumberStyle::comma_thousands);
    EXPECT_EQ(thousands_style("\t1,234,567.5"), NumberStyle::comma_thousands);
    EXPECT_EQ(thousands_style("2.063,15"), NumberStyle::dot_thousands);
    // A lone separator, as in 2,063, could be a decimal comma, so it decides nothing; 20,63.1 and
    // 2,0633.1 stay plain because a thousands group has exactly three digits.
    for (const char* plain : {"2063.15", "2063,15", "2,063", "20,63.1", "2,0633.1", "x"}) {
        EXPECT_EQ(thousands_style(plain), NumberStyle::plain) << plain;
    }
    struct Case {
        const char* text;
        NumberStyle style;
        bool suffixes;
        double expected; // NaN: not a number
    };
    const Case cases[] = {
        {"2,063.15", NumberStyle::comma_thousands, false, 2063.15},
        {"2.063,15", NumberStyle::dot_thousands, false, 2063.15},
        {"2063,15", NumberStyle::dot_thousands, false, 2063.15},
        {"291.39K", NumberStyle::plain, true, 291390.0},
        {"2.01M", NumberStyle::comma_thousands, true, 2010000.0},
        {"1B", NumberStyle::plain, true, 1e9},
        {"291.39K", NumberStyle::plain, false, NAN},
        {"-", NumberStyle::comma_thousands, true, NAN},
    };
    for (const Case& c : cases) {
        const double v = parse_number(c.text, c.style, c.suffixes);
        // NaN is unequal even to itself, so EXPECT_EQ could not check the refused texts.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(v)) << c.text;
        } else {
            EXPECT_EQ(v, c.expected) << c.text;
        }
    }
}

TEST(Utf16, BothByteOrdersAndSurrogates) {
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes, at which a plain C string would end. The literal is split
    // because A is a hex digit and would otherwise join the \xfe escape.
    EXPECT_EQ(utf16_as_utf8("\xff\xfe"
                            "A\0\xe9\0"s),
              "A\xc3\xa9");
    EXPECT_EQ(utf16_as_utf8("\xfe\xff"
                            "\0A\0\xe9"s),
              "A\xc3\xa9");
    // U+1F600 as a surrogate pair, then an unpaired high surrogate
    EXPECT_EQ(utf16_as_utf8("\xff\xfe\x3d\xd8\x00\xde\x3d\xd8"s), "\xf0\x9f\x98\x80\xef\xbf\xbd");
    // Without a byte order mark the result is nullopt, not an empty string.
    EXPECT_EQ(utf16_as_utf8("datetime,close\n"), std::nullopt);
}

} // namespace
} // namespace orvex::pricedata::detail
