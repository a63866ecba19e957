#include "run/backtest_run.h"

#include "engine/backtest_signal.h"
#include "engine/price_arrays.h"
#include "report/value_forms.h"
#include "run/run_summary.h"
#include "run/text_format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <future>
#include <mutex>
#include <thread>

namespace orvex::run {

namespace {

using std::chrono::year_month_day;
using Date = std::optional<year_month_day>;

bool _is_digits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string _text_value(const Config& cfg, const char* key) {
    const auto it = cfg.find(key);
    return it != cfg.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::size_t _char_count(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

// The configured offset in hours; 0.0 when it is no number.
double _tz_offset(const Config& cfg) {
    const auto it = cfg.find("tz_offset");
    if (it == cfg.end()) {
        return 0.0;
    }
    if (it->is_number()) {
        return it->get<double>();
    }
    if (!it->is_string()) {
        return 0.0;
    }
    const std::string text = it->get<std::string>();
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    const bool whole = !text.empty() && end != nullptr &&
                       std::all_of(static_cast<const char*>(end), text.c_str() + text.size(),
                                   [](unsigned char c) { return std::isspace(c) != 0; });
    return whole && std::isfinite(value) ? value : 0.0;
}

std::string _thousands(std::size_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

std::string _resolution(double candle_secs) {
    if (candle_secs < 2) {
        return "Tick/1-Second";
    }
    if (candle_secs < 90) {
        return "1-Minute";
    }
    if (candle_secs < 400) {
        return "5-Minute";
    }
    if (candle_secs < 1200) {
        return "15-Minute";
    }
    return std::to_string(static_cast<long long>(candle_secs)) + "s candles";
}

std::string _trimmed(const std::string& text) {
    const char* blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A run ends early without summary: a failure already written, or no candles.
struct _EarlyEnd {};

// One parsed message of a batch.
struct _Parsed {
    engine::Timestamp time;
    std::optional<signal::Signal> signal;
    const std::string* text;
};

struct _BatchOutcome {
    std::vector<engine::TradeResult> results;
    std::vector<LogLine> lines;
    long signals = 0;
    long not_evaluable = 0;
    long no_data = 0;
};

class _Backtest {
public:
    _Backtest(RunContext& ctx, const RunInputs& in)
        : ctx_(ctx), ui_(ctx.ui), services_(ctx.services), in_(in), date_from_(in.date_from),
          date_to_(in.date_to) {}

    RunOutcome run() {
        std::filesystem::path folder;
        try {
            folder = services_.fetch_prices(date_from_, date_to_);
        } catch (const std::exception& e) {
            fail(e.what());
            return RunOutcome::Failed;
        }
        tz_offset_ = _tz_offset(in_.cfg);
        try {
            prepare_prices(folder, true);
        } catch (const _EarlyEnd&) {
            return RunOutcome::Failed;
        }

        ui_.log("\nConnecting to Telegram \u2026", "header");
        std::unique_ptr<SessionHub::Lease> lease;
        try {
            lease = ctx_.hub.acquire(client_settings(in_.cfg));
        } catch (const std::exception& e) {
            fail(e.what());
            return RunOutcome::Failed;
        }
        bool ended = false;
        try {
            telegram_stages(lease->client(), *lease);
        } catch (const _EarlyEnd&) {
            ended = true;
        } catch (const std::exception& e) {
            fail(e.what());
            ended = true;
        }
        try {
            lease->release();
            ui_.log("  Telegram disconnected.", "dim");
        } catch (const std::exception&) {
            // The run goes on as if the disconnect had succeeded.
        }
        if (ended) {
            return RunOutcome::Failed;
        }
        if (stop_requested()) {
            ui_.log("\n[!] BACKTEST ABORTED. No results saved.", "loss");
            return RunOutcome::Aborted;
        }
        write_run_summary(summary_, services_, ui_);
        return RunOutcome::Completed;
    }

private:
    bool stop_requested() const { return ctx_.stop_requested.load(); }

    void fail(const std::string& text) { ui_.log("Error: " + text, "loss"); }

    void prepare_prices(const std::filesystem::path& folder, bool first) {
        ui_.log("\nLoading price data: " + folder.string(), "header");
        if (date_from_ || date_to_) {
            ui_.log("  Period: " + report::_date_or(date_from_, "?") + " to " +
                        report::_date_or(date_to_, "?"),
                    "dim");
        }
        LoadedPrices loaded;
        if (first) {
            if (services_.cache_hit(folder, date_from_, date_to_, tz_offset_)) {
                ui_.log("  \u2713 Cache hit \u2014 file unchanged, skipping reload.", "win");
            } else {
                ui_.log("  Loading from disk \u2026", "dim");
            }
            try {
                loaded = services_.load_prices(folder, date_from_, date_to_, tz_offset_);
            } catch (const std::exception& e) {
                ui_.log(std::string("CSV Error: ") + e.what(), "loss");
                throw _EarlyEnd{};
            }
        } else {
            loaded = services_.load_prices(folder, date_from_, date_to_, tz_offset_);
        }
        ui_.log("  " + std::to_string(loaded.files.size()) + " file(s):", "dim");
        for (const std::string& file : loaded.files) {
            ui_.log("  - " + file, "dim");
        }
        if (!loaded.data || loaded.data->empty()) {
            ui_.log("  No candles found in the selected period.", "loss");
            throw _EarlyEnd{};
        }
        data_ = loaded.data;
        const double candle_secs = services_.prepare(*data_).value_or(engine::DEFAULT_CANDLE_SECS);
        if (!first) {
            return;
        }
        const auto& times = data_->time();
        ui_.log("  " + _thousands(data_->size()) +
                    " rows  |  Loaded range: " + report::_date_or(_safe_date(times.front()), "?") +
                    " to " + report::_date_or(_safe_date(times.back()), "?") +
                    "  |  Resolution: ~" + _resolution(candle_secs),
                "info");
        if (candle_secs >= engine::AMBIGUITY_MIN_CANDLE_SECS) {
            ui_.log("  \u26a0  Candles \u2265 " +
                        std::to_string(static_cast<long long>(candle_secs)) +
                        "s \u2014 Same-candle ambiguity possible. [AMBI] trades will be marked.",
                    "warn");
        } else {
            ui_.log("  \u2713  High-resolution data \u2014 ambiguity negligible.", "info");
        }
        ui_.log("  \u2713  Timezone: UTC" + std::string(tz_offset_ >= 0 ? "+" : "") +
                    std::to_string(static_cast<long long>(std::trunc(tz_offset_))),
                "win");
        data_end_date_ = _safe_date(times.back());
        ui_.log("  Strategy: Close at TP" + in_.tp_target, "info");
        if (in_.trade.any()) {
            const LogLine line = trade_options_line(in_.trade);
            ui_.log(line.text, line.tag);
        }
        ui_.log("  Batch size: " + std::to_string(BATCH_SIZE) +
                    " msgs  |  Workers: " + std::to_string(MAX_WORKERS),
                "dim");
    }

    void telegram_stages(TelegramClient& client, SessionHub::Lease& lease) {
        lease.open(ui_);
        ui_.log("Connected.", "win");
        const Entity entity = client.resolve_entity(in_.group_id);
        summary_.group_name = safe_group_name(entity.title);
        ui_.log("  Group: " + summary_.group_name, "info");
        if (!date_from_) {
            ui_.log("  No start date set \u2014 finding first message in group \u2026", "dim");
            if (const auto first = client.first_message(entity.chat_id)) {
                date_from_ = _safe_date(first->date);
                ui_.log("  First message found: " + report::_date_or(date_from_, "?"), "dim");
            }
        }

        const std::filesystem::path folder = services_.fetch_prices(date_from_, date_to_);
        tz_offset_ = _tz_offset(in_.cfg);
        prepare_prices(folder, false);
        ui_.log("  Reading messages \u2026", "dim");

        read_messages(client, entity.chat_id);
        finish_messages();
    }

    void read_messages(TelegramClient& client, std::int64_t chat_id) {
        std::optional<engine::Timestamp> start;
        if (date_from_) {
            start = engine::Timestamp(std::chrono::sys_days(*date_from_));
        }
        std::vector<Message> batch;
        std::optional<std::int64_t> first_id, last_id;
        client.iterate_messages(chat_id, start, [&](const Message& m) {
            if (stop_requested()) {
                return false;
            }
            const year_month_day day = _safe_date(m.date);
            if (date_from_ && day < *date_from_) {
                return true;
            }
            if (date_to_ && day > *date_to_) {
                return false;
            }
            if (!first_id) {
                first_id = m.id;
            }
            last_id = m.id;
            ++seen_ids_;
            if (!m.text || m.text->empty()) {
                return true;
            }
            batch.push_back(m);
            ++summary_.total_fetched;
            if (batch.size() == BATCH_SIZE) {
                _BatchOutcome outcome = process_batch(batch);
                if (stop_requested()) {
                    return false;
                }
                absorb(std::move(outcome));
                ui_.log("  \u2026 " + std::to_string(summary_.total_fetched) + " messages, " +
                            std::to_string(summary_.results.size()) + " trades so far",
                        "dim");
                batch.clear();
            }
            return true;
        });
        if (!batch.empty() && !stop_requested()) {
            absorb(process_batch(batch));
        }
        if (first_id) {
            const long expected = static_cast<long>(*last_id - *first_id + 1);
            summary_.deleted_count = std::max(0L, expected - seen_ids_);
            summary_.deleted_pct =
                expected != 0 ? static_cast<double>(summary_.deleted_count) / expected * 100.0
                              : 0.0;
        }
    }

    void absorb(_BatchOutcome outcome) {
        summary_.results.insert(summary_.results.end(),
                                std::make_move_iterator(outcome.results.begin()),
                                std::make_move_iterator(outcome.results.end()));
        summary_.raw_signals += outcome.signals;
        summary_.skipped += outcome.not_evaluable;
        summary_.skipped_no_data += outcome.no_data;
        ui_.log_batch(outcome.lines);
    }

    void finish_messages() {
        std::stable_sort(summary_.results.begin(), summary_.results.end(),
                         [](const engine::TradeResult& a, const engine::TradeResult& b) {
                             // Messages of one minute keep the order in which they were read.
                             return std::chrono::floor<std::chrono::minutes>(a.msg_time) <
                                    std::chrono::floor<std::chrono::minutes>(b.msg_time);
                         });
        summary_.data_end_date = data_end_date_;
        summary_.tp_target = in_.tp_target;
        summary_.date_from = date_from_;
        summary_.date_to = date_to_;
        summary_.tz_offset = tz_offset_;
        summary_.report_file = in_.report_file;
        summary_.trade = in_.trade;
    }

    _BatchOutcome process_batch(const std::vector<Message>& batch) {
        _BatchOutcome out;
        if (stop_requested()) {
            return out;
        }
        // Parsing runs off the run thread, which stays free for the Telegram connection.
        std::vector<_Parsed> parsed =
            std::async(std::launch::async, [&] {
                std::vector<_Parsed> triples;
                triples.reserve(batch.size());
                for (const Message& m : batch) {
                    triples.push_back({m.date, services_.parse(*m.text), &*m.text});
                }
                return triples;
            }).get();

        std::vector<std::optional<engine::TradeResult>> evaluated(parsed.size());
        evaluate(parsed, evaluated);

        for (std::size_t k = 0; k < parsed.size(); ++k) {
            const _Parsed& p = parsed[k];
            if (!p.signal || stop_requested()) {
                continue;
            }
            ++out.signals;
            if (_safe_date(p.time) > data_end_date_) {
                ++out.no_data;
                out.lines.push_back({"  [SKIP-NODATA]  " + report::msg_time_text(p.time) + "  " +
                                         std::string(signal::to_text(p.signal->direction)) +
                                         "  \u2013 no price data after " +
                                         report::_date_or(data_end_date_, "?"),
                                     "warn"});
                continue;
            }
            if (!evaluated[k]) {
                ++out.not_evaluable;
                continue;
            }
            engine::TradeResult r = std::move(*evaluated[k]);
            r.msg_time = p.time;
            r.msg_preview = _trimmed(*p.text);
            out.lines.push_back(trade_line(r));
            out.results.push_back(std::move(r));
        }
        return out;
    }

    void evaluate(const std::vector<_Parsed>& parsed,
                  std::vector<std::optional<engine::TradeResult>>& evaluated) {
        std::atomic<std::size_t> next{0};
        std::mutex error_mu;
        std::exception_ptr error;
        {
            std::vector<std::jthread> pool;
            for (int i = 0; i < MAX_WORKERS; ++i) {
                pool.emplace_back([&] {
                    for (std::size_t k = next++; k < parsed.size(); k = next++) {
                        if (!parsed[k].signal || stop_requested()) {
                            continue;
                        }
                        try {
                            evaluated[k] =
                                services_.evaluate(*data_, parsed[k].time, *parsed[k].signal,
                                                   in_.tp_target, date_to_, in_.trade);
                        } catch (...) {
                            std::lock_guard lock(error_mu);
                            if (!error) {
                                error = std::current_exception();
                            }
                        }
                    }
                });
            }
        }
        if (error) {
            std::rethrow_exception(error);
        }
    }

    RunContext& ctx_;
    RunListener& ui_;
    RunServices& services_;
    const RunInputs& in_;
    Date date_from_, date_to_;
    double tz_offset_ = 0.0;
    std::shared_ptr<const engine::CandleSeries> data_;
    year_month_day data_end_date_{};
    long seen_ids_ = 0;
    SummaryInputs summary_;
};

} // namespace

std::vector<std::string> check_run_settings(const Config& cfg) {
    std::vector<std::string> errors;
    if (!_is_digits(_text_value(cfg, "api_id"))) {
        errors.push_back("API ID is missing or not a number.");
    }
    if (_char_count(_text_value(cfg, "api_hash")) < 10) {
        errors.push_back("API Hash is missing or invalid.");
    }
    const std::string group_id = _text_value(cfg, "group_id");
    if (group_id.empty()) {
        errors.push_back("No Group ID entered.");
    }
    if (!parse_group_id(group_id)) {
        errors.push_back("Group ID must be a number.");
    }
    for (std::string& error : read_trade_settings(cfg).errors) {
        errors.push_back(std::move(error));
    }
    return errors;
}

engine::TradeOptionsReading read_trade_settings(const Config& cfg) {
    const auto trail = cfg.find("trail");
    return engine::read_trade_options(
        {_text_value(cfg, "spread"), _text_value(cfg, "commission"), _text_value(cfg, "be_after"),
         _text_value(cfg, "be_offset"), _text_value(cfg, "partials"), _text_value(cfg, "risk_pct"),
         _text_value(cfg, "balance"), trail != cfg.end() && (*trail == true || *trail == "1")});
}

std::optional<std::int64_t> parse_group_id(const std::string& text) {
    std::size_t start = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        start = 1;
    }
    const std::string digits = text.substr(start);
    if (!_is_digits(digits)) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

std::string safe_group_name(const std::string& title) {
    std::string out = title;
    for (char& c : out) {
        if (std::string_view("\\/*?:\"<>|").find(c) != std::string_view::npos) {
            c = '_';
        }
    }
    return out;
}

LogLine trade_line(const engine::TradeResult& r) {
    const std::string rr = r.rr && *r.rr != 0.0 ? "RR=" + report::_fixed(*r.rr) : "RR=--";
    const std::string tp_label = r.used_fallback ? "[FALLBACK TP" + std::to_string(r.tp_num) + "]"
                                                 : "TP" + std::to_string(r.tp_num);
    const std::string tp_part = "\u2192 " + tp_label + " @ " + report::_fixed(r.tp_used);
    const std::string head = "  " + report::msg_time_text(r.msg_time) + "  " +
                             std::string(signal::to_text(r.direction)) +
                             "  E=" + report::_fixed(r.entry) + "  SL=" + report::_fixed(r.sl) +
                             "  " + rr;
    if (r.result == engine::Outcome::Ambiguous) {
        return {"  [AMBI]" + head + "  Win:" + report::_signed(r.pnl_win_pts) +
                    " / Loss:" + report::_signed(r.pnl_loss_pts) + "pts  |  " + tp_part,
                "ambi"};
    }
    const std::string pnl = "  PnL=" + report::_signed(r.pnl_pts) + "pts  |  " + tp_part;
    if (r.result == engine::Outcome::BreakEven) {
        return {"  [BE  ]" + head + pnl, "be"};
    }
    const bool win = r.result == engine::Outcome::Win;
    return {std::string(win ? "  [WIN ]" : "  [LOSS]") + head + pnl, win ? "win" : "loss"};
}

LogLine trade_options_line(const engine::TradeOptions& o) {
    std::string text = "  Trade management: ";
    const std::vector<std::string> parts = report::trade_option_texts(o);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        text += report::_join({i > 0 ? "  |  " : "", parts[i]});
    }
    return {text, "info"};
}

RunOutcome _async_backtest(RunContext& ctx, const RunInputs& in) {
    return _Backtest(ctx, in).run();
}

RunOutcome _run_backtest(RunContext& ctx, const RunInputs& in) {
    RunOutcome outcome = RunOutcome::Failed;
    try {
        outcome = _async_backtest(ctx, in);
    } catch (...) {
        // Failures inside the summary end the run without a further line.
    }
    ctx.is_running = false;
    ctx.ui.finished();
    return outcome;
}

} // namespace orvex::run
