// The chart-data page parser, on candle and on tick pages; the first byte picks which.
#include "pricedata/feed/feed_client.h"
#include "pricedata/feed/feed_constants.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvex::pricedata::feed;
    if (size == 0) {
        return 0;
    }
    const std::string_view interval = data[0] % 2 == 0 ? INTERVAL_MIN_1 : INTERVAL_TICK;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        const auto rows = parse_feed_page(body, "_callbacks____fuzz", interval);
        const std::size_t width = interval == INTERVAL_TICK ? 4 : 5;
        for (const auto& row : rows) {
            if (row.values.size() != width) {
                __builtin_trap(); // every row has the interval's width
            }
        }
    } catch (const FeedError&) {
    }
    return 0;
}
