#include "run/backtest_run.h"

#include "base/worker_pool.h"
#include "engine/price_arrays.h"
#include "run/price_download.h"
#include "run/progress_gate.h"
#include "run/run_lines.h"
#include "run/run_summary.h"
#include "run/text_format.h"

#include <algorithm>
#include <exception>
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
};

// The run's state between its stages; only the run's worker touches it.
struct RunState {
    Date date_from, date_to;
    Prices prices;
    year_month_day data_end_date{}; // of the first preparation, kept after the second
    SummaryInputs summary;
    bool connected = false; // "Connected." was written
};

// One parsed message of a batch.
struct Parsed {
    engine::Timestamp time;
    std::optional<signal::Signal> signal;
    const std::string* text = nullptr;
    bool edited = false;
};

struct BatchOutcome {
    std::vector<engine::TradeResult> results;
    std::vector<engine::MessageVerdict> verdicts; // one per message of the batch, in its order
    std::vector<LogLine> lines;
    long signals = 0;
    long not_evaluable = 0;
    long no_data = 0;
    long edited = 0;
};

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

// Downloads the period's candles under the run's stop request, showing how far it has come.
std::filesystem::path fetch_prices(RunContext& ctx, const RunState& st) {
    ProgressGate gate(ctx.ui);
    FetchControl control;
    control.stop = ctx.stop;
    control.progress = [&gate](std::size_t done, std::size_t total, std::size_t candles) {
        gate.report({Stage::Download, done, total, lines::download_progress(done, total, candles)},
                    done == total);
    };
    return download_prices(ctx.services, ctx.ui, st.date_from, st.date_to, control);
}

// Loads the downloaded folder and prepares the series; nothing, after its line, when the
// first load fails or the series is empty. The first preparation tells whether the loader's
// cache answers and reports a failed load itself; a failure of the second one is thrown.
std::optional<Prices> load_prices(RunContext& ctx, const RunInputs& in, const RunState& st,
                                  const std::filesystem::path& folder, bool first) {
    RunListener& ui = ctx.ui;
    const double tz_offset = in.settings.tz_offset;
    ui.log_line(lines::loading(folder));
    if (const auto period = lines::period(st.date_from, st.date_to)) {
        ui.log_line(*period);
    }
    LoadedPrices loaded;
    if (first) {
        ui.log_line(
            lines::cache(ctx.services.cache_hit(folder, st.date_from, st.date_to, tz_offset)));
        try {
            loaded = ctx.services.load_prices(folder, st.date_from, st.date_to, tz_offset);
        } catch (const std::exception& e) {
            ui.log_line(lines::csv_error(e.what()));
            return std::nullopt;
        }
    } else {
        loaded = ctx.services.load_prices(folder, st.date_from, st.date_to, tz_offset);
    }
    ui.log_each(lines::files(loaded.files));
    if (!loaded.data || loaded.data->empty()) {
        ui.log_line(lines::no_candles());
        return std::nullopt;
    }
    // The second preparation repeats the first's holes unless the start date was found since.
    if (first || !in.settings.date_from) {
        check_coverage(ui, *loaded.data, st.date_from, st.date_to,
                       std::chrono::time_point_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now()));
    }
    const double candle_secs =
        ctx.services.prepare(*loaded.data).value_or(engine::DEFAULT_CANDLE_SECS);
    return Prices{std::move(loaded.data), candle_secs};
}

// Stage 1, before any contact with Telegram; false when the run ends here.
bool first_preparation(RunContext& ctx, const RunInputs& in, RunState& st) {
    const std::filesystem::path folder = fetch_prices(ctx, st);
    if (stopped(ctx)) {
        return false;
    }
    std::optional<Prices> prices = load_prices(ctx, in, st, folder, true);
    if (!prices) {
        return false;
    }
    st.prices = std::move(*prices);
    const auto& times = st.prices.data->time();
    st.data_end_date = _safe_date(times.back());
    RunListener& ui = ctx.ui;
    ui.log_line(lines::loaded_range(st.prices.data->size(), _safe_date(times.front()),
                                    st.data_end_date, st.prices.candle_secs));
    ui.log_line(lines::ambiguity(st.prices.candle_secs));
    ui.log_line(lines::timezone(in.settings.tz_offset));
    ui.log_line(lines::strategy(in.settings.tp_target));
    if (const auto options = lines::trade_options(in.settings.trade)) {
        ui.log_line(*options);
    }
    ui.log_line(lines::batch_size(BATCH_SIZE, MAX_WORKERS));
    return true;
}

// Parses the batch and evaluates its signals on the run's pool and turns them into results and
// trade lines; empty when a stop is requested.
BatchOutcome evaluate_batch(RunContext& ctx, const RunInputs& in, const RunState& st,
                            base::WorkerPool& pool, const std::vector<Message>& batch) {
    BatchOutcome out;
    if (stopped(ctx)) {
        return out;
    }
    // Parsing runs off the run thread, which stays free for the Telegram connection. Each task
    // parses one message and evaluates its signal, so that the batch costs the pool one hand-over;
    // the parsing always finishes, a stop skips only the evaluations.
    std::vector<Parsed> parsed(batch.size());
    std::vector<std::optional<engine::Evaluation>> evaluated(batch.size());
    pool.for_each_index(batch.size(), [&](std::size_t k) {
        const Message& m = batch[k];
        parsed[k] = {m.date, ctx.services.parse(*m.text), &*m.text, edited_after_posting(m)};
        if (!parsed[k].signal || stopped(ctx)) {
            return;
        }
        evaluated[k] = ctx.services.evaluate(*st.prices.data, parsed[k].time, *parsed[k].signal,
                                             in.settings.tp_target, st.date_to, in.settings.trade);
    });

    out.verdicts.reserve(parsed.size());
    for (std::size_t k = 0; k < parsed.size(); ++k) {
        const Parsed& p = parsed[k];
        engine::MessageVerdict& verdict = out.verdicts.emplace_back();
        verdict.id = batch[k].id;
        verdict.time = p.time;
        verdict.verdict = engine::Verdict::NoSignal;
        verdict.signal = p.signal;
        verdict.edited = p.edited;
        verdict.text = trimmed(*p.text);
        if (!p.signal || stopped(ctx)) {
            continue;
        }
        ++out.signals;
        out.edited += p.edited ? 1 : 0;
        if (_safe_date(p.time) > st.data_end_date) {
            ++out.no_data;
            verdict.verdict = engine::Verdict::NoPriceData;
            out.lines.push_back(lines::skip_no_data(p.time, p.signal->direction, st.data_end_date));
            continue;
        }
        if (const auto* reason = std::get_if<engine::NotEvaluable>(&*evaluated[k])) {
            ++out.not_evaluable;
            verdict.verdict = engine::Verdict::NotEvaluable;
            verdict.reason = *reason;
            continue;
        }
        engine::TradeResult r = std::get<engine::TradeResult>(std::move(*evaluated[k]));
        r.msg_time = p.time;
        r.msg_preview = verdict.text;
        verdict.verdict = engine::Verdict::Trade;
        verdict.result = r.result;
        out.lines.push_back(lines::trade(r));
        out.results.push_back(std::move(r));
    }
    return out;
}

// `slots` are the places of the batch's messages among the period's messages.
void absorb(RunListener& ui, SummaryInputs& summary, BatchOutcome outcome,
            const std::vector<std::size_t>& slots) {
    for (std::size_t k = 0; k < slots.size(); ++k) {
        summary.report.messages[slots[k]] = std::move(outcome.verdicts[k]);
    }
    auto& results = summary.report.results;
    results.insert(results.end(), std::make_move_iterator(outcome.results.begin()),
                   std::make_move_iterator(outcome.results.end()));
    summary.raw_signals += outcome.signals;
    summary.skipped += outcome.not_evaluable;
    summary.skipped_no_data += outcome.no_data;
    summary.edited_signals += outcome.edited;
    ui.log_batch(outcome.lines);
}

// Stage 4: the period's messages in batches, then the deleted-message estimate.
void read_messages(RunContext& ctx, const RunInputs& in, RunState& st, TelegramClient& client,
                   std::int64_t chat_id) {
    SummaryInputs& summary = st.summary;
    std::optional<engine::Timestamp> start;
    if (st.date_from) {
        start = engine::Timestamp(std::chrono::sys_days(*st.date_from));
    }
    // One pool for every batch of the run; more threads than cores would only take turns.
    base::WorkerPool pool(
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, MAX_WORKERS));
    std::vector<Message> batch;
    std::vector<std::size_t> slots;
    auto& messages = summary.report.messages;
    std::optional<std::int64_t> first_id, last_id;
    long seen_ids = 0;
    // The bar counts the period's days up to the day reached; the period ends today when it
    // has no end date, and has no known length without a start date.
    ProgressGate gate(ctx.ui);
    const auto days_from_start = [&](year_month_day day) -> std::size_t {
        const auto days = std::chrono::sys_days(day) - std::chrono::sys_days(*st.date_from);
        return static_cast<std::size_t>(std::max<long>(days.count() + 1, 0));
    };
    const year_month_day today = _safe_date(
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
    const std::size_t period_days = st.date_from ? days_from_start(st.date_to.value_or(today)) : 0;
    year_month_day reached{};
    const auto show_progress = [&](bool force) {
        const std::size_t done = st.date_from ? days_from_start(reached) : 0;
        gate.report({Stage::Messages, std::min(done, period_days), period_days,
                     lines::reading_progress(summary.report.total_fetched, reached)},
                    force);
    };
    client.iterate_messages(chat_id, start, [&](const Message& m) {
        if (stopped(ctx)) {
            return false;
        }
        const year_month_day day = _safe_date(m.date);
        if (st.date_from && day < *st.date_from) {
            return true;
        }
        if (st.date_to && day > *st.date_to) {
            return false;
        }
        if (!first_id) {
            first_id = m.id;
        }
        last_id = m.id;
        ++seen_ids;
        engine::MessageVerdict& verdict = messages.emplace_back();
        if (!m.text || m.text->empty()) {
            verdict.id = m.id;
            verdict.time = m.date;
            verdict.edited = edited_after_posting(m);
            return true;
        }
        // Filled in when the batch is processed.
        slots.push_back(messages.size() - 1);
        batch.push_back(m);
        ++summary.report.total_fetched;
        reached = day;
        show_progress(false);
        if (batch.size() == BATCH_SIZE) {
            BatchOutcome outcome = evaluate_batch(ctx, in, st, pool, batch);
            if (stopped(ctx)) {
                return false;
            }
            absorb(ctx.ui, summary, std::move(outcome), slots);
            ctx.ui.log_line(
                lines::progress(summary.report.total_fetched, summary.report.results.size()));
            batch.clear();
            slots.clear();
        }
        return true;
    });
    if (!batch.empty() && !stopped(ctx)) {
        absorb(ctx.ui, summary, evaluate_batch(ctx, in, st, pool, batch), slots);
    }
    if (summary.report.total_fetched > 0) {
        show_progress(true);
    }
    if (first_id) {
        // Ids restart in the supergroup of an upgraded basic group: no estimate then.
        const long expected = static_cast<long>(*last_id - *first_id + 1);
        summary.report.deleted_count = std::max(0L, expected - seen_ids);
        summary.report.deleted_pct =
            expected > 0 ? static_cast<double>(summary.report.deleted_count) / expected * 100.0
                         : 0.0;
    }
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
    st.summary.report.group_name = safe_group_name(entity.title);
    ui.log_line(lines::group(st.summary.report.group_name));
    if (!st.date_from) {
        ui.log_line(lines::finding_first_message());
        if (const auto first = client.first_message(entity.chat_id)) {
            st.date_from = _safe_date(first->date);
            ui.log_line(lines::first_message(*st.date_from));
        }
    }

    const std::filesystem::path folder = fetch_prices(ctx, st);
    if (stopped(ctx)) {
        return false;
    }
    std::optional<Prices> prices = load_prices(ctx, in, st, folder, false);
    if (!prices) {
        return false;
    }
    st.prices = std::move(*prices);
    ui.log_line(lines::reading_messages());
    read_messages(ctx, in, st, client, entity.chat_id);

    auto& results = st.summary.report.results;
    // Messages of one minute keep the order in which they were read.
    const auto earlier = [](const engine::TradeResult& a, const engine::TradeResult& b) {
        return std::chrono::floor<std::chrono::minutes>(a.msg_time) <
               std::chrono::floor<std::chrono::minutes>(b.msg_time);
    };
    // Chats are read oldest first, so the records are usually in order already.
    if (!std::is_sorted(results.begin(), results.end(), earlier)) {
        std::stable_sort(results.begin(), results.end(), earlier);
    }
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

SummaryInputs summary_inputs(const RunInputs& in, RunState& st) {
    SummaryInputs summary = std::move(st.summary);
    summary.data_end_date = st.data_end_date;
    summary.report.tp_target = in.settings.tp_target;
    summary.report.date_from = st.date_from;
    summary.report.date_to = st.date_to;
    summary.report.tz_offset = in.settings.tz_offset;
    summary.report.trade = in.settings.trade;
    summary.reports = in.paths.reports;
    summary.report_file = in.report_file;
    return summary;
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

RunOutcome _async_backtest(RunContext& ctx, const RunInputs& in) {
    RunState st;
    st.date_from = in.settings.date_from;
    st.date_to = in.settings.date_to;
    std::unique_ptr<SessionHub::Lease> lease;
    bool read = false;
    try {
        if (!first_preparation(ctx, in, st) && !stopped(ctx)) {
            return RunOutcome::Failed;
        }
        if (stopped(ctx)) {
            ctx.ui.log_line(lines::aborted());
            return RunOutcome::Aborted;
        }
        ctx.ui.log_line(lines::connecting());
        lease = ctx.hub.acquire(client_settings(in.settings, in.paths));
        // A stop request ends the waits for Telegram, which say what they wait for.
        const CallScope scope(ctx.stop,
                              [&ui = ctx.ui](const std::string& line) { ui.log(line, "warn"); });
        read = read_group(ctx, in, st, *lease);
    } catch (const std::exception& e) {
        // A stop request cuts a stage short in that stage's own way (Telegram's waits end with
        // Stopped, a download fails): the stop is what the user hears of.
        if (!stopped(ctx)) {
            ctx.ui.log_line(lines::error(e.what()));
        }
    }
    if (lease) {
        disconnect(ctx.ui, *lease, st.connected);
    }
    if (stopped(ctx)) {
        ctx.ui.log_line(lines::aborted());
        return RunOutcome::Aborted;
    }
    if (!read) {
        return RunOutcome::Failed;
    }
    write_run_summary(summary_inputs(in, st), ctx.services, ctx.ui);
    return RunOutcome::Completed;
}

RunOutcome _run_backtest(RunContext& ctx, const RunInputs& in) noexcept {
    try {
        return _async_backtest(ctx, in);
    } catch (...) {
        // Failures inside the summary end the run without a further line.
        return RunOutcome::Failed;
    }
}

} // namespace orvex::run
