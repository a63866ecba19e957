#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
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

// The five years of 1-minute candles that the whole-run benchmarks use: 2019 to 2023.
inline constexpr std::chrono::sys_days FIVE_YEARS_FIRST{std::chrono::year{2019} /
                                                        std::chrono::January / 1};
inline constexpr std::chrono::sys_days FIVE_YEARS_END{std::chrono::year{2024} /
                                                      std::chrono::January / 1};

} // namespace orvex::bench
