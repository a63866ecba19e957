#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The benchmarks' inputs, generated: the same arguments always give the same bytes, so that
// figures taken on different days and by the comparison scripts are about the same files.
namespace orvex::bench {

// Weekday 1-minute candles from first (inclusive) to end (exclusive) in the download cache
// format. A slow swing with a fast wobble keeps every move small, so that most signals close
// within days. Written in batches, so that generating adds little to a process's peak memory.
void write_minute_prices(const std::filesystem::path& file, std::chrono::sys_days first,
                         std::chrono::sys_days end);

// count chat messages as JSON lines ({"id", "date" in unix seconds, "text"}), evenly spread over
// the candles of write_minute_prices with the same period: 3 in 10 are gold signals in the style
// "XAUUSD BUY @ price / TP1 / TP2 / SL" near that minute's close, the rest chat.
void write_chat_lines(const std::filesystem::path& file, std::chrono::sys_days first,
                      std::chrono::sys_days end, std::size_t count);

// count message texts of a mixed channel: about 3 in 10 gold signals in varied styles; the rest
// chat, news, results posts and signals for other instruments.
std::vector<std::string> mixed_corpus(std::size_t count);

// count gold signals in the styles of mixed_corpus.
std::vector<std::string> gold_signals(std::size_t count);

// text as a JSON string, with the escapes any JSON writer needs.
void append_json_string(std::string& out, std::string_view text);

// The texts as JSON lines {"id": k, "text": "..."}, the input of `orvex-cli parse`.
std::string json_lines(const std::vector<std::string>& texts);

// The prices a generated export's gold signals quote ("XAUUSD BUY @ entry / TP1: tp / SL: sl").
struct SignalPrices {
    double entry, tp, sl;
};

// The k-th generated export message's prices, posted at that time: the entry cycles through 2000
// to 2500 with a target 10 above and the stop at 1990, whatever the market did.
SignalPrices quoted_prices(std::chrono::sys_seconds, std::size_t k);

// Prices near the market of write_minute_prices for five years from FIVE_YEARS_FIRST: the entry is
// that minute's close (the week's last one at the weekend), the target 3 above, the stop 5 below.
SignalPrices near_market_prices(std::chrono::sys_seconds time, std::size_t k);

// A generated Telegram Desktop export of one channel, "Gold Room": count messages 137 seconds
// apart from first on. Of every 50, 15 are signals written with entities, 5 photos with a
// caption, 1 a service message, 1 a poll, the rest chat; some are forwarded, replies or edited.
struct ExportShape {
    std::size_t count = 400000;
    std::chrono::sys_seconds first{
        std::chrono::sys_days{std::chrono::year{2024} / std::chrono::January / 1}};
    std::function<SignalPrices(std::chrono::sys_seconds, std::size_t)> prices = quoted_prices;
};

// The export as Telegram Desktop's result.json (about 200 MB for 400,000 messages).
void write_export_json(const std::filesystem::path& file, const ExportShape& shape);

// The export as Telegram Desktop's messages.html, messages2.html, ... of 1,000 messages each,
// into an existing folder.
void write_export_html(const std::filesystem::path& folder, const ExportShape& shape);

// The five years of 1-minute candles that the whole-run benchmarks use: 2019 to 2023.
inline constexpr std::chrono::sys_days FIVE_YEARS_FIRST{std::chrono::year{2019} /
                                                        std::chrono::January / 1};
inline constexpr std::chrono::sys_days FIVE_YEARS_END{std::chrono::year{2024} /
                                                      std::chrono::January / 1};

} // namespace orvex::bench
