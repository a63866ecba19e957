/*
 * Runs both recognitions over the messages of the demo channels and holds the number of signals
 * found to fixed totals per channel. Extended recognition is also checked message by message
 * against opens_as_gold_signal, so that a missed signal and a false one cannot cancel out in the
 * total.
 */
#include "run/message_file.h"
#include "signal/recognition.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

namespace orvex::signal {

namespace {

struct DemoCounts {
    const char* file;
    int standard;
    int extended;
};

// The demo channels' signals all open with a line that names gold and an order; their chatter,
// result reports, updates and other instruments' signals never do.
bool opens_as_gold_signal(const std::string& text) {
    // Two patterns cover both word orders. The word boundaries keep "buying" or "seller" from
    // counting as an order, while gold may be part of a longer word.
    static const std::regex gold_order(R"(^[^\n]*(gold|xauusd)[^\n]*\b(buy|sell)\b)",
                                       std::regex::icase);
    static const std::regex order_gold(R"(^[^\n]*\b(buy|sell)\b[^\n]*(gold|xauusd))",
                                       std::regex::icase);
    return std::regex_search(text, gold_order) || std::regex_search(text, order_gold);
}

TEST(ExtendedRecognition, ReadsEverySignalOfTheDemoChannelsAndNothingElse) {
    const DemoCounts channels[] = {{"result.json", 94, 130}, {"bullion_desk.json", 82, 82}};
    for (const auto& channel : channels) {
        SCOPED_TRACE(channel.file);
        const auto file = run::read_message_file(std::filesystem::path(ORVEX_EXAMPLES_DIR) /
                                                 "demo" / channel.file);
        int standard = 0;
        int extended = 0;
        for (const auto& message : file.messages) {
            // Messages without text are left out of both counts.
            if (!message.text) {
                continue;
            }
            standard += recognise_signal(*message.text, Recognition::Standard).has_value();
            const bool read = recognise_signal(*message.text, Recognition::Extended).has_value();
            extended += read;
            EXPECT_EQ(read, opens_as_gold_signal(*message.text)) << *message.text;
        }
        EXPECT_EQ(standard, channel.standard);
        EXPECT_EQ(extended, channel.extended);
    }
}

} // namespace

} // namespace orvex::signal
