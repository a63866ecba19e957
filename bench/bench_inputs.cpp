/*
 * Generates made-up market data and chat texts that depend only on their arguments. close_at turns
 * a candle's index into a price with no stored state, so the candle writer, the chat writer and
 * near_market_prices reach the same close separately. They agree on the index through
 * for_each_minute, which numbers the weekday minutes, and minute_index, which computes that number
 * from a time; a change to one needs the same change in the other. The message corpora draw from a
 * generator with a fixed seed instead, where the order of draws decides the result.
 */
#include "bench_inputs.h"

#include "pricedata/cache_csv.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string_view>

namespace orvex::bench {

namespace {

using namespace std::chrono;

// The SplitMix64 mixing step: neighbouring indices give unrelated values, without a generator that
// would have to be run up to i. The addition comes first because 0 would otherwise map to 0.
std::uint64_t mixed(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// The close of the i-th candle, a function of i alone so that the messages can quote it.
double close_at(std::size_t i) {
    const double x = static_cast<double>(i);
    // The slow sine moves at most 250/150000, about 0.002, per candle and the fast one 4/90, about
    // 0.044, so the noise of 0 to 0.4995 makes up most of a minute's move.
    const double mid = 1600.0 + 250.0 * std::sin(x / 150000.0) + 4.0 * std::sin(x / 90.0) +
                       static_cast<double>(mixed(i) % 1000) / 2000.0;
    // Rounded to cents, so that a message printing the close with two decimals quotes the candle's
    // own price.
    return std::round(mid * 100.0) / 100.0;
}

// Calls visit(i, time) for every weekday minute of the period, i counting from 0.
void for_each_minute(sys_days first, sys_days end,
                     const std::function<void(std::size_t, sys_seconds)>& visit) {
    // i skips the weekends: Friday 23:59 and Monday 00:00 have consecutive indices.
    std::size_t i = 0;
    for (sys_days d = first; d < end; d += days{1}) {
        if (weekday{d} == Saturday || weekday{d} == Sunday) {
            continue;
        }
        for (int m = 0; m < 1440; ++m) {
            visit(i++, d + minutes{m});
        }
    }
}

std::size_t minutes_in(sys_days first, sys_days end) {
    std::size_t n = 0;
    for_each_minute(first, end, [&](std::size_t, sys_seconds) { ++n; });
    return n;
}

// The index that for_each_minute from first gives the candle of t, or of the last weekday
// minute before it.
std::size_t minute_index(sys_days first, sys_seconds t) {
    // Counts the weekdays before t's day without visiting minutes; t must not lie before first.
    // With first on Tuesday 1 January 2019, Saturday the 5th has 4 weekdays before it and gives 4
    // * 1440 - 1 = 5759, Friday's 23:59.
    const sys_days day = floor<days>(t);
    std::size_t weekdays = 0;
    sys_days d = first;
    // Seven days in a row hold five weekdays whatever day they start on, so whole weeks need no
    // calendar check.
    for (; d + days{7} <= day; d += days{7}) {
        weekdays += 5;
    }
    for (; d < day; d += days{1}) {
        weekdays += weekday{d} == Saturday || weekday{d} == Sunday ? 0 : 1;
    }
    if (weekday{day} == Saturday || weekday{day} == Sunday) {
        // With no weekday before it there is no earlier candle, and the unsigned subtraction would
        // wrap.
        return weekdays == 0 ? 0 : weekdays * 1440 - 1;
    }
    return weekdays * 1440 + static_cast<std::size_t>(duration_cast<minutes>(t - day).count());
}

std::string price_text(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

std::string gold_signal(std::mt19937& rng) {
    // The price is drawn before the style; swapping the two draws would change every corpus.
    const double e = std::uniform_real_distribution<double>(1800, 2500)(rng);
    const std::string p = price_text(e);
    const std::string up1 = price_text(e + 10), up2 = price_text(e + 25), down = price_text(e - 15);
    const std::string dn1 = price_text(e - 10), dn2 = price_text(e - 25), upsl = price_text(e + 15);
    switch (rng() % 8) {
    case 0:
        return "XAUUSD BUY @ " + p + "\nTP1: " + up1 + "\nTP2: " + up2 + "\nSL: " + down;
    case 1:
        return "🟢 GOLD SELL NOW " + p + "\n\n🎯 TP1 " + dn1 + "\n🎯 TP2 " + dn2 + "\n⛔ SL " + upsl;
    case 2:
        return "Gold buy limit " + p + "\nTP1: 30 pips\nTP2: 60 pips\nStop loss 25 pips";
    case 3:
        return "XAU/USD SELL\nEntry zone: " + p + " - " + up1 + "\nTake profit 1: " + dn1 +
               "\nTake profit 2: " + dn2 + "\nStop loss: " + upsl;
    case 4:
        return "BUY GOLD " + p + "-" + price_text(e - 3) + "\n✅ TP " + up1 + "\n✅ TP " + up2 +
               "\n🔴 SL " + down + "\nUse proper risk management!";
    case 5:
        return "Gold 🔥🔥\nSell stop @ " + p + "\nTargets:\nTP1 " + dn1 + "\nTP2 " + dn2 +
               "\nTP3 open\nSL " + upsl;
    case 6:
        return "gold buy now " + p + " tp " + up1 + " sl " + down;
    default:
        return "📊 XAUUSD LONG\nCurrent price: " + p + "\nFirst target " + up1 + "\nNext target " +
               up2 + "\nInvalidation level: " + down + "\nManage your risk.";
    }
}

// Some of these mention gold and its targets without being a signal, others are full signals for
// another instrument. Adding or removing an entry changes which text a draw picks, and so the
// whole corpus.
constexpr std::string_view CHAT[] = {
    "Good morning traders! Have a great week 🙌",
    "Who is joining the live session today?",
    "thanks sir 🙏🙏",
    "Market is very volatile today, be careful with your lot size",
    "Gold prices edge higher as the dollar weakens ahead of the Fed decision",
    "US CPI comes in at 3.1%, markets react. Stay out until the spread normalises.",
    "Breaking: NFP beats expectations with 250K jobs 📈",
    "GOLD TP1 HIT ✅ +40 pips 💰",
    "XAUUSD: TP2 smashed 🎯 +80 pips. Congrats to all members who followed",
    "Weekly results: 1250 pips profit 🚀🚀 Join VIP for more",
    "EURUSD BUY @ 1.0850\nTP 1.0900\nSL 1.0800",
    "BTCUSD sell now 43500\nTP 42000\nSL 44500",
    "US30 BUY 37500 TP 37700 SL 37300",
    "GBPJPY short 188.20 tp 187.50 sl 188.80",
};

} // namespace

void write_minute_prices(const std::filesystem::path& file, sys_days first, sys_days end) {
    std::ofstream out(file, std::ios::binary);
    constexpr std::size_t BATCH = 100000;
    engine::CandleSeries::Columns c;
    bool header = true;
    // Each batch is formatted as a cache file of its own. From the second batch on, the text up to
    // and including the first newline is dropped, so the file keeps a single header.
    const auto flush = [&] {
        std::ostringstream text;
        pricedata::write_cache_csv(text, engine::CandleSeries(std::move(c)));
        const std::string s = text.str();
        const std::size_t skip = header ? 0 : s.find('\n') + 1;
        out.write(s.data() + skip, static_cast<std::streamsize>(s.size() - skip));
        header = false;
        // The columns were moved from; assigning empty ones makes them fit to fill again.
        c = {};
    };
    for_each_minute(first, end, [&](std::size_t i, sys_seconds t) {
        const double close = close_at(i);
        // Each candle opens at the close before it, so the series has no gaps; the first opens at
        // its own close.
        const double open = i == 0 ? close : close_at(i - 1);
        c.time.emplace_back(t);
        c.open.push_back(open);
        c.high.push_back(std::max(open, close) + 0.25);
        c.low.push_back(std::min(open, close) - 0.25);
        c.close.push_back(close);
        // A volume of 1 to 300; the shift by 7 keeps it from following the noise in the same
        // candle's close.
        c.volume.push_back(static_cast<double>(mixed(i + 7) % 300 + 1));
        if (c.time.size() == BATCH) {
            flush();
        }
    });
    // Writes what is left after the last full batch: 2019 to 2023 has 1,877,760 candles, which
    // makes 18 full batches and 77,760 more.
    flush();
}

void write_chat_lines(const std::filesystem::path& file, sys_days first, sys_days end,
                      std::size_t count) {
    std::ofstream out(file, std::ios::binary);
    // count must be at least 1, as it divides. For 1,877,760 candles and 1,000 messages the step
    // is 1877; candle 1,877,000 would start a 1,001st message, which the k == count test stops.
    // With more messages than candles the step is 1 and each candle gets one.
    const std::size_t step = std::max<std::size_t>(minutes_in(first, end) / count, 1);
    std::size_t k = 0;
    std::string line;
    for_each_minute(first, end, [&](std::size_t i, sys_seconds t) {
        if (i % step != 0 || k == count) {
            return;
        }
        char text[160];
        if (k % 10 < 3) {
            const double p = close_at(i);
            // Mirrors the levels for a sell: at 1600 a buy has TP1 1603 and SL 1595, a sell TP1
            // 1597 and SL 1605.
            const double sign = k % 2 == 0 ? 1.0 : -1.0;
            std::snprintf(text, sizeof text, "XAUUSD %s @ %.2f\nTP1: %.2f\nTP2: %.2f\nSL: %.2f",
                          k % 2 == 0 ? "BUY" : "SELL", p, p + sign * 3.0, p + sign * 6.0,
                          p - sign * 5.0);
        } else {
            std::snprintf(text, sizeof text, "Good session everyone, message %zu", k);
        }
        // Raised before the id is written, so ids start at 1 while the chat text quotes the old k:
        // id 4 says "message 3".
        ++k;
        line = "{\"id\": " + std::to_string(k) +
               ", \"date\": " + std::to_string(t.time_since_epoch().count()) + ", \"text\": ";
        append_json_string(line, text);
        line += "}\n";
        out << line;
    });
}

SignalPrices near_market_prices(sys_seconds time, std::size_t) {
    // Matches the candle file only if that file also starts at FIVE_YEARS_FIRST, since the index
    // is counted from there.
    const double close = close_at(minute_index(FIVE_YEARS_FIRST, time));
    return {close, close + 3.0, close - 5.0};
}

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            // A raw newline would also break the rule of one message per line.
            out += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
            out += buffer;
        } else {
            out += c;
        }
    }
    out += '"';
}

std::vector<std::string> gold_signals(std::size_t count) {
    // The fixed seed makes a shorter list the beginning of a longer one.
    std::mt19937 rng(7);
    std::vector<std::string> messages;
    messages.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        messages.push_back(gold_signal(rng));
    }
    return messages;
}

std::vector<std::string> mixed_corpus(std::size_t count) {
    std::mt19937 rng(20240601);
    std::vector<std::string> messages;
    messages.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The first draw picks the kind, and the chosen branch then makes its own draws, so one
        // message's kind shifts the draws of all later ones.
        messages.push_back(rng() % 10 < 3 ? gold_signal(rng)
                                          : std::string(CHAT[rng() % std::size(CHAT)]));
    }
    return messages;
}

std::string json_lines(const std::vector<std::string>& texts) {
    std::string out;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        // Ids start at 0 here, the position in texts, whereas write_chat_lines starts at 1.
        out += "{\"id\":" + std::to_string(k) + ",\"text\":";
        append_json_string(out, texts[k]);
        out += "}\n";
    }
    return out;
}

} // namespace orvex::bench
