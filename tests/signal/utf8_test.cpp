#include "signal/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex::signal {
namespace {

TEST(ValidUtf8, AcceptsWellFormedTextOnly) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const std::string ascii16 = "XAUUSD,2024.01.0";
    const Case cases[] = {
        {"", true},
        {ascii16 + "\xC3\xA9" + ascii16, true},  // é between runs of ASCII words
        {"\xE2\x82\xAC \xF0\x9F\x93\x88", true}, // € and a four-byte emoji
        {"\xF4\x8F\xBF\xBF", true},              // U+10FFFF
        {ascii16 + "\xE9" + "t", false},         // Latin-1 é after eight-byte words
        {"\xC0\xAF", false},                     // overlong "/"
        {"\xE0\x80\xAF", false},                 // overlong three-byte form
        {"\xED\xA0\x80", false},                 // a surrogate
        {"\xF4\x90\x80\x80", false},             // above U+10FFFF
        {ascii16 + "\xE2\x82", false},           // cut off at the end
        {"\xE2\x28\xA1", false},                 // a continuation byte missing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    }
}

} // namespace
} // namespace orvex::signal
