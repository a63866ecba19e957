#include "run/backtest_run.h"

#include "base/worker_pool.h"
#include "engine/price_arrays.h"
#include "pricedata/load_data.h"
#include "run/deleted_estimate.h"
#include "run/follow_ups.h"
#include "run/offset_check.h"
#include "run/price_download.h"
#include "run/progress_gate.h"
#include "run/report_name.h"
#include "run/run_lines.h"
#include "run/run_summary.h"
#include "signal/parse_signal.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <future>
#include <thread>
#include <variant>

namespace orvex::run {

namespace {

using std::chrono::year_month_day;
using Date = std::optional<year_month_day>;

// A loaded series, prepared for the evaluation.
struct Prices {
    std::shared_ptr<const engine::CandleSeries> data;
    double candle_secs = engine::DEFAULT_CANDLE_SECS;
    bool from_ticks = false; // built from ticks, at least in part
};

// A signal's trades at every TP number, by its message time.
struct SignalLevels {
    engine::Timestamp msg_time;
    engine::LevelTrades trades;
};

// The run's state between its stages; only the run's worker touches it.
struct RunState {
    RunReport report; // its settings hold the period in force
    // Of the signals with price data that could be evaluated at some TP number, in the order of
    // the results once the messages are read.
    std::vector<SignalLevels> levels;
    Prices prices;
    year_month_day data_end_date{};             // of the first preparation, kept after the second
    bool connected = false;                     // "Connected." was written
    std::optional<engine::Timestamp> last_read; // the time of the period's last message read
    RecognitionGap gap;
    // The places among the period's messages of the messages of the results and of the levels,
    // in their order.
    std::vector<std::size_t> trade_slots;
    std::vector<std::size_t> level_slots;
};

// The run prepares its prices twice: before it contacts Telegram, and again once it has signed
// in and the group's first message may have given the start date.
enum class PricePass {
    // Tells whether the loader's cache answers; a failed load ends the run with its own line.
    BeforeTelegram,
    // A failed load is thrown; the holes are written again only when the start date is new.
    InGroup,
};

// One parsed message of a batch.
struct Parsed {
    engine::Timestamp time;
    std::optional<signal::Signal> signal; // in the recognition in force
    std::optional<signal::Signal> other;  // in the other one
    const std::string* text = nullptr;
    bool edited = false;
    bool left_out = false; // a forwarded post, whose signals the settings leave out
};

struct BatchOutcome {
    std::vector<engine::TradeResult> results;
    std::vector<std::size_t> result_messages; // the place in the batch of each result's message
    std::vector<SignalLevels> levels;
    std::vector<std::size_t> level_messages;      // the same for the levels
    std::vector<engine::MessageVerdict> verdicts; // one per message of the batch, in its order
    std::vector<LogLine> lines;
    RunCounts counts;
    RecognitionCounts recognition;
    RecognitionGap gap;
};

// Batches handed to the evaluation and not yet taken in, at most a few for each worker: enough
// to keep them busy while the run thread reads on.
constexpr std::size_t MAX_PENDING = std::size_t{4} * MAX_WORKERS;

bool stopped(const RunContext& ctx) { return ctx.stop.stop_requested(); }

bool edited_after_posting(const Message& m) { return m.edited && *m.edited > m.date; }

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Downloads the period's candles under the run's stop request, showing how far it has come;
// returns the folder to load.
std::filesystem::path fetch_prices(RunContext& ctx, RunState& st) {
    ProgressGate gate(ctx.ui);
    FetchControl control;
    control.stop = ctx.stop;
    control.waiting = [&ui = ctx.ui](const std::string& line) { ui.log(line, Tag::Warn); };
    // The retries come from the download's workers and tell the last progress with them.
    std::atomic<std::size_t> last_done{0}, last_total{0}, last_candles{0};
    control.progress = [&](std::size_t done, std::size_t total, std::size_t candles) {
        last_done = done;
        last_total = total;
        last_candles = candles;
        gate.report({Stage::Download, done, total, lines::download_progress(done, total, candles)},
                    done == total);
    };
    // Retries come a second apart at most: each one is shown.
    control.on_retry = [&](const std::string& line) {
        gate.report({Stage::Download, last_done, last_total,
                     lines::download_retry(last_done, last_total, last_candles, line)},
                    true);
    };
    const settings::RunSettings& s = st.report.settings;
    st.report.download = download_prices(ctx.services, ctx.ui, s.date_from, s.date_to, control);
    return st.report.download->folder;
}

// Ends the run's preparation with a failure that its line has told.
bool failed(RunState& st, std::string text) {
    st.report.failure = std::move(text);
    return false;
}

// Loads the folder's candles; a price folder of the user's that gives no row is named as such,
// not as the download's folder.
LoadedPrices load_prices(RunContext& ctx, const settings::RunSettings& s,
                         const std::filesystem::path& folder, const base::TimeZone& zone) {
    try {
        return ctx.services.load_prices_in(folder, s.date_from, s.date_to, zone);
    } catch (const pricedata::NoValidRows& e) {
        if (s.sources.prices != settings::PriceSource::Folder) {
            throw;
        }
        throw pricedata::PriceDataError("No valid rows parsed from the price file(s) in " +
                                            folder.string() + ": " + e.file_list +
                                            ". Check the CSV content/header.",
                                        e.reports());
    }
}

// Downloads, loads and prepares the period's prices into st.prices; false, after its line, when
// the run ends here: on a stop request, a failed first load or a period without candles.
bool prepare_prices(RunContext& ctx, const RunInputs& in, RunState& st, PricePass pass) {
    const std::filesystem::path folder = fetch_prices(ctx, st);
    if (stopped(ctx)) {
        return false;
    }
    RunListener& ui = ctx.ui;
    const settings::RunSettings& s = st.report.settings;
    ui.log_line(lines::loading(folder));
    if (const auto period = lines::period(s.date_from, s.date_to)) {
        ui.log_line(*period);
    }
    const base::TimeZone zone = settings::price_zone(s);
    LoadedPrices loaded;
    if (pass == PricePass::BeforeTelegram) {
        ui.log_line(lines::cache(ctx.services.cache_hit_in(folder, s.date_from, s.date_to, zone)));
        try {
            loaded = load_prices(ctx, s, folder, zone);
        } catch (const pricedata::PriceDataError& e) {
            // Each file says why it gave nothing before the failure does.
            if (!e.reports().empty()) {
                ui.log_each(lines::files(e.reports()));
            }
            ui.log_line(lines::csv_error(e.what()));
            return failed(st, e.what());
        } catch (const std::exception& e) {
            ui.log_line(lines::csv_error(e.what()));
            return failed(st, e.what());
        }
    } else {
        loaded = load_prices(ctx, s, folder, zone);
    }
    ui.log_each(lines::files(loaded.files, loaded.reports));
    if (!loaded.data || loaded.data->empty()) {
        ui.log_line(lines::no_candles());
        return failed(st, std::string(lines::NO_CANDLES));
    }
    if (pass == PricePass::BeforeTelegram || !in.settings.date_from) {
        check_coverage(ui, *loaded.data, s.date_from, s.date_to,
                       std::chrono::time_point_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now()));
    }
    const double candle_secs =
        ctx.services.prepare(*loaded.data).value_or(engine::DEFAULT_CANDLE_SECS);
    const bool from_ticks = std::any_of(loaded.reports.begin(), loaded.reports.end(),
                                        [](const auto& r) { return r.from_ticks; });
    st.prices = Prices{std::move(loaded.data), candle_secs, from_ticks};
    return true;
}

// Stage 1, before any contact with Telegram; false when the run ends here.
bool first_preparation(RunContext& ctx, const RunInputs& in, RunState& st) {
    if (!prepare_prices(ctx, in, st, PricePass::BeforeTelegram)) {
        return false;
    }
    const auto& times = st.prices.data->time();
    st.data_end_date = _safe_date(times.back());
    RunListener& ui = ctx.ui;
    ui.log_line(lines::loaded_range(st.prices.data->size(), _safe_date(times.front()),
                                    st.data_end_date, st.prices.candle_secs, st.prices.from_ticks));
    ui.log_line(lines::ambiguity(st.prices.candle_secs));
    ui.log_line(lines::timezone(settings::price_zone(in.settings)));
    ui.log_line(lines::strategy(in.settings.tp_target));
    if (const auto options = lines::trade_options(in.settings.trade)) {
        ui.log_line(*options);
    }
    if (in.settings.follow_ups) {
        ui.log_line(lines::follow_ups_followed());
    }
    ui.log_line(lines::batch_size(BATCH_SIZE, MAX_WORKERS));
    return true;
}

// What the message is, before what its signal comes to: no signal.
engine::MessageVerdict message_verdict(const Message& m, const Parsed& p) {
    engine::MessageVerdict verdict;
    verdict.id = m.id;
    verdict.time = p.time;
    verdict.verdict = engine::Verdict::NoSignal;
    verdict.signal = p.signal;
    verdict.edited = p.edited;
    verdict.forwarded_from = m.forwarded_from;
    verdict.text = trimmed(*p.text);
    verdict.reply_to = m.reply_to;
    verdict.edit_time = m.edited;
    return verdict;
}

// Parses the batch and evaluates its signals and turns them into results and trade lines; empty
// when a stop is requested.
BatchOutcome evaluate_batch(RunContext& ctx, const RunInputs& in, const RunState& st,
                            const std::vector<Message>& batch) {
    BatchOutcome out;
    if (stopped(ctx)) {
        return out;
    }
    // The parsing always finishes, a stop skips only the evaluations.
    // Both recognitions read every message (the second reading is cheap); in standard
    // recognition the extended signals that differ are evaluated too, for the summary's gap.
    const bool extended = in.settings.recognition == signal::Recognition::Extended;
    std::vector<Parsed> parsed(batch.size());
    std::vector<std::optional<engine::SweptEvaluation>> evaluated(batch.size());
    std::vector<std::optional<engine::Evaluation>> evaluated_other(batch.size());
    const auto read = [&](std::size_t k) {
        const Message& m = batch[k];
        auto in_force = ctx.services.parse(*m.text);
        auto other = ctx.services.parse_extended(*m.text, in.settings.pip_size);
        if (extended) {
            std::swap(in_force, other);
        }
        Parsed& p = parsed[k];
        p = {m.date,
             std::move(in_force),
             std::move(other),
             &*m.text,
             edited_after_posting(m),
             in.settings.skip_forwarded && m.forwarded_from.has_value()};
        if (p.left_out) {
            return;
        }
        const auto evaluate = [&](const signal::Signal& sig) {
            return ctx.services.evaluate(*st.prices.data, p.time, sig, in.settings.tp_target,
                                         in.settings.date_to, in.settings.trade, {});
        };
        if (p.signal && !stopped(ctx)) {
            evaluated[k] = evaluate(*p.signal);
        }
        if (!extended && p.other && p.other != p.signal && !stopped(ctx)) {
            evaluated_other[k] = evaluate(*p.other).at_target;
        }
    };
    for (std::size_t k = 0; k < batch.size(); ++k) {
        read(k);
    }

    for (const Message& m : batch) {
        out.counts.read_in_part += signal::parsed_in_part(*m.text) ? 1 : 0;
    }
    out.verdicts.reserve(parsed.size());
    for (std::size_t k = 0; k < parsed.size(); ++k) {
        const Parsed& p = parsed[k];
        engine::MessageVerdict& verdict = out.verdicts.emplace_back(message_verdict(batch[k], p));
        if (stopped(ctx)) {
            continue;
        }
        if (p.left_out) {
            if (p.signal) {
                ++out.counts.forwarded;
                verdict.verdict = engine::Verdict::Forwarded;
            }
            continue;
        }
        out.recognition.standard_signals += (extended ? p.other : p.signal) ? 1 : 0;
        out.recognition.extended_signals += (extended ? p.signal : p.other) ? 1 : 0;
        const bool in_data = _safe_date(p.time) <= st.data_end_date;
        const bool read_otherwise = !extended && p.other != p.signal;
        if (read_otherwise && in_data && p.other) {
            if (auto* r = std::get_if<engine::TradeResult>(&*evaluated_other[k])) {
                out.gap.extended_trades.push_back(std::move(*r));
            }
        }
        if (p.signal && !p.other) {
            verdict.mark = engine::RecognitionMark::Extended;
        } else if (!p.signal && p.other) {
            verdict.mark = engine::RecognitionMark::SignalInExtended;
        }
        if (!p.signal) {
            continue;
        }
        out.counts.forwarded += verdict.forwarded_from ? 1 : 0;
        ++out.counts.signals_found;
        out.counts.edited += p.edited ? 1 : 0;
        if (!in_data) {
            ++out.counts.no_price_data;
            verdict.verdict = engine::Verdict::NoPriceData;
            out.lines.push_back(lines::skip_no_data(p.time, p.signal->direction, st.data_end_date));
            continue;
        }
        if (!evaluated[k]->levels.empty()) {
            out.levels.push_back({p.time, std::move(evaluated[k]->levels)});
            out.level_messages.push_back(k);
        }
        engine::Evaluation& at_target = evaluated[k]->at_target;
        if (const auto* reason = std::get_if<engine::NotEvaluable>(&at_target)) {
            ++out.counts.not_evaluable;
            verdict.verdict = engine::Verdict::NotEvaluable;
            verdict.reason = *reason;
            continue;
        }
        engine::TradeResult r = std::get<engine::TradeResult>(std::move(at_target));
        r.msg_time = p.time;
        r.msg_preview = verdict.text;
        verdict.verdict = engine::Verdict::Trade;
        verdict.result = r.result;
        verdict.held_across_gap = r.held_across_gap;
        out.lines.push_back(lines::trade(r));
        if (read_otherwise) {
            out.gap.standard_trades.push_back(r);
        }
        out.results.push_back(std::move(r));
        out.result_messages.push_back(k);
    }
    return out;
}

// `slots` are the places of the batch's messages among the period's messages.
void absorb(RunListener& ui, RunState& st, BatchOutcome outcome,
            const std::vector<std::size_t>& slots) {
    RunReport& report = st.report;
    RecognitionGap& gap = st.gap;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        report.report.messages[slots[k]] = std::move(outcome.verdicts[k]);
    }
    for (const std::size_t k : outcome.result_messages) {
        st.trade_slots.push_back(slots[k]);
    }
    for (const std::size_t k : outcome.level_messages) {
        st.level_slots.push_back(slots[k]);
    }
    st.levels.insert(st.levels.end(), std::make_move_iterator(outcome.levels.begin()),
                     std::make_move_iterator(outcome.levels.end()));
    auto& results = report.report.results;
    results.insert(results.end(), std::make_move_iterator(outcome.results.begin()),
                   std::make_move_iterator(outcome.results.end()));
    RunCounts& counts = report.counts;
    counts.signals_found += outcome.counts.signals_found;
    counts.not_evaluable += outcome.counts.not_evaluable;
    counts.no_price_data += outcome.counts.no_price_data;
    counts.edited += outcome.counts.edited;
    counts.read_in_part += outcome.counts.read_in_part;
    counts.forwarded += outcome.counts.forwarded;
    report.recognition.standard_signals += outcome.recognition.standard_signals;
    report.recognition.extended_signals += outcome.recognition.extended_signals;
    for (const auto side : {&RecognitionGap::standard_trades, &RecognitionGap::extended_trades}) {
        auto& into = gap.*side;
        auto& from = outcome.gap.*side;
        into.insert(into.end(), std::make_move_iterator(from.begin()),
                    std::make_move_iterator(from.end()));
    }
    ui.log_batch(outcome.lines);
}

// Stage 4: the period's messages in batches, then the deleted-message estimate.
void read_messages(RunContext& ctx, const RunInputs& in, RunState& st, TelegramClient& client,
                   std::int64_t chat_id) {
    report::ReportRequest& request = st.report.report;
    const Date date_from = st.report.settings.date_from;
    const Date date_to = st.report.settings.date_to;
    std::optional<engine::Timestamp> start;
    if (date_from) {
        start = engine::Timestamp(std::chrono::sys_days(*date_from));
    }
    std::vector<Message> batch;
    std::vector<std::size_t> slots;
    // Each batch is parsed and evaluated whole on one of the workers, off the run thread, which
    // reads on and stays free for the Telegram connection; the batches are taken in their order,
    // a full one followed by its progress line. More workers than cores would only take turns.
    struct Pending {
        std::future<BatchOutcome> outcome;
        std::vector<std::size_t> slots;
        std::optional<std::size_t> fetched; // for the progress line of a full batch
    };
    std::deque<Pending> pending;
    base::JobQueue workers(std::clamp<std::size_t>(base::usable_cores(), 1, MAX_WORKERS));
    const auto submit = [&](std::optional<std::size_t> fetched) {
        pending.push_back({workers.add([&, batch = std::move(batch)] {
                               return evaluate_batch(ctx, in, st, batch);
                           }),
                           std::move(slots), fetched});
        batch.clear();
        slots.clear();
    };
    // Takes in the evaluated batches, waiting for them while more than `in_flight` are left;
    // false on a stop request.
    const auto take_in = [&](std::size_t in_flight) {
        while (!pending.empty() && (pending.size() > in_flight ||
                                    pending.front().outcome.wait_for(std::chrono::seconds(0)) ==
                                        std::future_status::ready)) {
            BatchOutcome outcome = pending.front().outcome.get();
            if (stopped(ctx)) {
                return false;
            }
            absorb(ctx.ui, st, std::move(outcome), pending.front().slots);
            if (const auto fetched = pending.front().fetched) {
                ctx.ui.log_line(lines::progress(*fetched, request.results.size()));
            }
            pending.pop_front();
        }
        return true;
    };
    auto& messages = request.messages;
    DeletedEstimate deleted;
    // The bar counts the period's days up to the day reached; the period ends today when it
    // has no end date, and has no known length without a start date.
    ProgressGate gate(ctx.ui);
    const auto days_from_start = [&](year_month_day day) -> std::size_t {
        const auto days = std::chrono::sys_days(day) - std::chrono::sys_days(*date_from);
        return static_cast<std::size_t>(std::max<long>(days.count() + 1, 0));
    };
    const year_month_day today = _safe_date(
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
    const std::size_t period_days = date_from ? days_from_start(date_to.value_or(today)) : 0;
    year_month_day reached{};
    const auto show_progress = [&](bool force) {
        if (!force && !gate.due(Stage::Messages)) {
            return;
        }
        const std::size_t done = date_from ? days_from_start(reached) : 0;
        gate.report({Stage::Messages, std::min(done, period_days), period_days,
                     lines::reading_progress(request.total_fetched, reached)},
                    force);
    };
    st.report.history = client.iterate_messages(chat_id, start, [&](const Message& m) {
        if (stopped(ctx)) {
            return false;
        }
        const year_month_day day = _safe_date(m.date);
        if (date_from && day < *date_from) {
            return true;
        }
        if (date_to && day > *date_to) {
            return false;
        }
        deleted.add(m.id, m.ids_per_account);
        st.last_read = m.date;
        engine::MessageVerdict& verdict = messages.emplace_back();
        if (!m.text || m.text->empty()) {
            verdict.id = m.id;
            verdict.time = m.date;
            verdict.edited = edited_after_posting(m);
            verdict.forwarded_from = m.forwarded_from;
            verdict.reply_to = m.reply_to;
            verdict.edit_time = m.edited;
            return true;
        }
        // Filled in when the batch is processed.
        slots.push_back(messages.size() - 1);
        batch.push_back(m);
        ++request.total_fetched;
        reached = day;
        show_progress(false);
        if (batch.size() == BATCH_SIZE) {
            submit(request.total_fetched);
        }
        return take_in(MAX_PENDING);
    });
    if (!stopped(ctx)) {
        if (!batch.empty()) {
            submit(std::nullopt);
        }
        take_in(0);
    }
    if (request.total_fetched > 0) {
        show_progress(true);
    }
    const auto estimate = deleted.result();
    request.deleted_known = estimate.has_value();
    request.deleted_count = estimate ? estimate->count : 0;
    request.deleted_pct = estimate ? estimate->pct : 0.0;
}

// Puts `item` in place of the one of the message at `slot` among `items`, whose messages' places
// are `slots`, in ascending order; with none, removes it.
template <class T>
void put_at_slot(std::vector<T>& items, std::vector<std::size_t>& slots, std::size_t slot,
                 std::optional<T> item) {
    const auto at = std::lower_bound(slots.begin(), slots.end(), slot);
    const auto k = at - slots.begin();
    const bool present = at != slots.end() && *at == slot;
    if (item && present) {
        items[static_cast<std::size_t>(k)] = std::move(*item);
    } else if (item) {
        items.insert(items.begin() + k, std::move(*item));
        slots.insert(at, slot);
    } else if (present) {
        items.erase(items.begin() + k);
        slots.erase(at);
    }
}

// The signals with instructions in their replies evaluated again with them; the trades they
// change replace the plain ones, and their lines are written again.
void follow_instructions(RunContext& ctx, const RunInputs& in, RunState& st,
                         const std::vector<FollowUp>& replies) {
    report::ReportRequest& request = st.report.report;
    auto& messages = request.messages;
    std::vector<LogLine> changed;
    for (auto& [slot, instructions] : instructions_by_signal(messages, replies)) {
        engine::MessageVerdict& m = messages[slot];
        if (m.verdict != engine::Verdict::Trade && m.verdict != engine::Verdict::NotEvaluable) {
            continue;
        }
        engine::SweptEvaluation swept =
            ctx.services.evaluate(*st.prices.data, m.time, *m.signal, in.settings.tp_target,
                                  in.settings.date_to, in.settings.trade, instructions);
        put_at_slot(st.levels, st.level_slots, slot,
                    swept.levels.empty()
                        ? std::nullopt
                        : std::optional(SignalLevels{m.time, std::move(swept.levels)}));
        auto* trade = std::get_if<engine::TradeResult>(&swept.at_target);
        const bool was_trade = m.verdict == engine::Verdict::Trade;
        if (trade) {
            trade->msg_time = m.time;
            trade->msg_preview = m.text;
            const auto at = std::lower_bound(st.trade_slots.begin(), st.trade_slots.end(), slot);
            if (was_trade &&
                request.results[static_cast<std::size_t>(at - st.trade_slots.begin())] == *trade) {
                continue;
            }
            m.verdict = engine::Verdict::Trade;
            m.result = trade->result;
            m.held_across_gap = trade->held_across_gap;
            m.reason.reset();
            changed.push_back(lines::trade(*trade));
        } else {
            const auto reason = std::get<engine::NotEvaluable>(swept.at_target);
            if (!was_trade && m.reason == reason) {
                continue;
            }
            m.verdict = engine::Verdict::NotEvaluable;
            m.result.reset();
            m.held_across_gap = false;
            m.reason = reason;
            if (reason == engine::NotEvaluable::Cancelled) {
                changed.push_back(lines::cancelled(m.time, m.signal->direction));
            }
        }
        st.report.counts.not_evaluable += was_trade ? (trade ? 0 : 1) : (trade ? -1 : 0);
        put_at_slot(request.results, st.trade_slots, slot,
                    trade ? std::optional(std::move(*trade)) : std::nullopt);
    }
    if (!changed.empty()) {
        ctx.ui.log_line(lines::changed_by_follow_ups(static_cast<long>(changed.size())));
        ctx.ui.log_batch(changed);
    }
}

// What the replies to the run's signals say, and the trades whose message was edited after they
// were decided.
void review_follow_ups(RunContext& ctx, const RunInputs& in, RunState& st) {
    report::ReportRequest& request = st.report.report;
    auto& messages = request.messages;
    const std::vector<FollowUp> replies = follow_ups(messages);
    if (in.settings.follow_ups) {
        follow_instructions(ctx, in, st, replies);
    }
    for (std::size_t i = 0; i < request.results.size(); ++i) {
        engine::TradeResult& trade = request.results[i];
        engine::MessageVerdict& message = messages[st.trade_slots[i]];
        if (edited_after_result(trade, message.edit_time)) {
            trade.edited_after_result = message.edited_after_result = true;
            ++st.report.counts.edited_after_result;
        }
    }
    const engine::CandleSeries& data = *st.prices.data;
    request.claims = judge_claims(
        messages, replies, [&](const engine::MessageVerdict& signal, const signal::Claim& claim) {
            return ctx.services.judge_claim(data, signal.time, *signal.signal, in.settings.date_to,
                                            claim, in.settings.pip_size);
        });
}

// Where the period ends: after its last day, or now.
engine::Timestamp period_end(const settings::RunSettings& s) {
    if (s.date_to) {
        return engine::Timestamp(std::chrono::sys_days(*s.date_to) + std::chrono::days(1));
    }
    return std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now());
}

// The period's messages, then the results in time order.
void read_period(RunContext& ctx, const RunInputs& in, RunState& st, TelegramClient& client,
                 std::int64_t chat_id) {
    ctx.ui.log_line(lines::reading_messages());
    read_messages(ctx, in, st, client, chat_id);
    // The messages come after the load lines: the check of the offset follows them.
    if (const auto line = stopped(ctx) ? std::nullopt
                                       : offset_check(*st.prices.data, st.report.report.messages,
                                                      settings::price_zone(st.report.settings))) {
        ctx.ui.log_line(*line);
    }
    if (!stopped(ctx)) {
        review_follow_ups(ctx, in, st);
    }

    // Messages of one minute keep the order in which they were read. Chats are read oldest
    // first, so the records are usually in order already.
    const auto by_minute = [](auto& records) {
        const auto earlier = [](const auto& a, const auto& b) {
            return std::chrono::floor<std::chrono::minutes>(a.msg_time) <
                   std::chrono::floor<std::chrono::minutes>(b.msg_time);
        };
        if (!std::is_sorted(records.begin(), records.end(), earlier)) {
            std::stable_sort(records.begin(), records.end(), earlier);
        }
    };
    by_minute(st.report.report.results);
    by_minute(st.levels);
}

// Stages 2 to 5 on the lease: sign-in, the group, the second preparation with the start date
// in force, the messages. False when the run ends early.
bool read_group(RunContext& ctx, const RunInputs& in, RunState& st, SessionHub::Lease& lease) {
    RunListener& ui = ctx.ui;
    lease.open(ui);
    ui.log_line(lines::connected());
    st.connected = true;
    TelegramClient& client = lease.client();
    const Entity entity = client.resolve_entity(in.settings.group_id);
    std::string& group_name = st.report.report.group_name;
    group_name = safe_group_name(entity.title);
    ui.log_line(lines::group(group_name));
    Date& date_from = st.report.settings.date_from;
    if (!date_from) {
        ui.log_line(lines::finding_first_message());
        if (const auto first = client.first_message(entity.chat_id)) {
            date_from = _safe_date(first->date);
            ui.log_line(lines::first_message(*date_from));
        }
    }

    if (!prepare_prices(ctx, in, st, PricePass::InGroup)) {
        return false;
    }
    read_period(ctx, in, st, client, entity.chat_id);
    return true;
}

// A chat export's stages: its line, the start from its first message when none is given, one
// price preparation for the period so fixed, the messages. False when the run ends early.
bool read_export(RunContext& ctx, const RunInputs& in, RunState& st, SessionHub::Lease& lease) {
    RunListener& ui = ctx.ui;
    const ExportSource& source = *in.chat_export;
    ui.log_line(lines::reading_export(source.file_name, source.chat, source.messages));
    lease.open(ui);
    TelegramClient& client = lease.client();
    const Entity entity = client.resolve_entity(in.settings.group_id);
    st.report.report.group_name = safe_group_name(entity.title);
    Date& date_from = st.report.settings.date_from;
    if (!date_from) {
        if (const auto first = client.first_message(entity.chat_id)) {
            date_from = _safe_date(first->date);
            ui.log_line(lines::first_message(*date_from));
        }
    }
    if (!first_preparation(ctx, in, st)) {
        return false;
    }
    read_period(ctx, in, st, client, entity.chat_id);
    return true;
}

// Stage 6; a failed disconnect goes unreported and the run goes on. Only a run that said it
// was connected says that it disconnected.
void disconnect(RunListener& ui, SessionHub::Lease& lease, bool connected) {
    try {
        lease.release();
        if (connected) {
            ui.log_line(lines::disconnected());
        }
    } catch (const std::exception&) {
        // The run goes on as if the disconnect had succeeded.
    }
}

// Stage 7: the summary over what the run read, which goes back into its report; a read that
// Telegram's flood limit cut short is said so before it, and what else the read found out after.
void summarise(RunContext& ctx, const RunInputs& in, RunState& st) {
    RunReport& out = st.report;
    const HistoryOutcome& history = out.history;
    if (history.flood_wait) {
        ctx.ui.log_line(lines::cut_short(*history.flood_wait, st.last_read));
    }
    report::ReportRequest& request = out.report;
    request.tp_target = out.settings.tp_target;
    request.date_from = out.settings.date_from;
    request.date_to = out.settings.date_to;
    request.tz_offset = out.settings.tz_offset;
    request.tz_name = out.settings.tz_name;
    request.trade = out.settings.trade;
    request.recognition = out.settings.recognition;
    SummaryInputs summary{std::move(request),
                          out.counts,
                          out.recognition,
                          st.data_end_date,
                          in.paths.reports,
                          in.report_file,
                          settings_suffix(out.settings),
                          history.flood_wait.has_value(),
                          std::move(st.gap),
                          std::nullopt,
                          out.settings.skip_forwarded,
                          in.source_notes,
                          {}};
    summary.tp_levels.reserve(st.levels.size());
    for (SignalLevels& signal : st.levels) {
        summary.tp_levels.push_back(std::move(signal.trades));
    }
    out.saved = write_run_summary(summary, ctx.services, ctx.ui);
    request = std::move(summary.report);
    out.extended_net_pts = summary.extended_net_pts;
    ctx.ui.log_each(lines::history_notes(history, st.last_read, period_end(out.settings)));
    out.outcome = history.flood_wait ? RunOutcome::Partial : RunOutcome::Completed;
}

// The run's main task: prices, Telegram, messages in batches, the summary. A failure before
// the summary is written as "Error: " and its text here; failures inside the summary throw.
RunReport backtest_task(RunContext& ctx, const RunInputs& in) {
    RunState st;
    st.report.settings = in.settings;
    RunReport& out = st.report;
    std::unique_ptr<SessionHub::Lease> lease;
    bool read = false;
    try {
        if (in.chat_export) {
            lease = ctx.hub.acquire(client_settings(in.settings, in.paths));
            read = read_export(ctx, in, st, *lease);
        } else {
            if (!first_preparation(ctx, in, st) && !stopped(ctx)) {
                return std::move(out);
            }
            if (stopped(ctx)) {
                ctx.ui.log_line(lines::aborted());
                out.outcome = RunOutcome::Aborted;
                return std::move(out);
            }
            ctx.ui.log_line(lines::connecting());
            const ClientSettings client = client_settings(in.settings, in.paths);
            if (const auto moved = lines::session_moved(client)) {
                ctx.ui.log_line(*moved);
            }
            lease = ctx.hub.acquire(client);
            // A stop request ends the waits for Telegram, which say what they wait for.
            const CallScope scope = shown_waits(ctx.stop, ctx.ui);
            read = read_group(ctx, in, st, *lease);
        }
    } catch (const std::exception& e) {
        // A stop request cuts a stage short in that stage's own way (Telegram's waits end with
        // Stopped, a download fails): the stop is what the user hears of.
        if (!stopped(ctx)) {
            ctx.ui.log_line(lines::error(e.what()));
            out.failure = e.what();
        }
    }
    if (lease) {
        disconnect(ctx.ui, *lease, st.connected);
    }
    if (stopped(ctx)) {
        ctx.ui.log_line(lines::aborted());
        out.outcome = RunOutcome::Aborted;
        return std::move(out);
    }
    if (read) {
        summarise(ctx, in, st);
        out.candles = st.prices.data;
    }
    return std::move(out);
}

} // namespace

std::string safe_group_name(const std::string& title) {
    std::string out = title;
    for (char& c : out) {
        if (std::string_view("\\/*?:\"<>|").find(c) != std::string_view::npos) {
            c = '_';
        }
    }
    return out;
}

std::chrono::year_month_day _safe_date(engine::Timestamp time) {
    return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(time));
}

namespace {

// A failure that no stage reported (one inside the summary) still ends with its line; a
// listener that fails to take it has nobody else to tell.
RunReport failed_with_line(RunContext& ctx, const RunInputs& in, const std::string& failure) {
    try {
        ctx.ui.log_line(lines::error(failure));
    } catch (...) {
        // The report still carries the failure.
    }
    return failed_run(in.settings, failure);
}

} // namespace

RunReport _run_backtest(RunContext& ctx, const RunInputs& in) noexcept {
    try {
        return backtest_task(ctx, in);
    } catch (const std::exception& e) {
        return failed_with_line(ctx, in, e.what());
    } catch (...) {
        return failed_with_line(ctx, in, "unknown failure");
    }
}

} // namespace orvex::run
