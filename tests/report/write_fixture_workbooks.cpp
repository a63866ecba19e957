// Writes the report workbooks that check_workbook.py reads back, one file per case, into the
// folder given as the only argument. "twenty.xlsx" is a realistic 20-trade report for viewing.
#include "engine/compute_stats.h"
#include "engine/record_builders.h"
#include "report/save_excel.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace {

using orvex::engine::MessageVerdict;
using orvex::engine::NotEvaluable;
using orvex::engine::Outcome;
using orvex::engine::Stats;
using orvex::engine::TpRate;
using orvex::engine::TradeResult;
using orvex::engine::Verdict;
using orvex::engine::test::StatsBuilder;
using orvex::engine::test::TradeBuilder;
using orvex::signal::Direction;
using namespace std::chrono;

// "YYYY-MM-DD HH:MM UTC" as a time point.
orvex::engine::Timestamp utc_time(const std::string& time) {
    // Fields that sscanf cannot read stay 0, and a month or day of 0 makes no valid date, so the
    // text must hold a full date. Reading ends after the minutes; the zone's name is not looked
    // at.
    int y = 0;
    unsigned mo = 0, d = 0;
    int h = 0, mi = 0;
    std::sscanf(time.c_str(), "%d-%u-%u %d:%d", &y, &mo, &d, &h, &mi);
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi};
}

// Direction and result are matched as exact texts. Any direction but "BUY" makes a sell, and any
// result but "WIN", "LOSS" or "BE" makes an ambiguous trade, so a misspelt word gives another
// trade and no error. The points are taken as given and not worked out from the prices.
TradeResult make_trade(const std::string& time, const std::string& direction,
                       const std::string& result, bool fallback, std::optional<double> rr,
                       double pnl) {
    const bool buy = direction == "BUY";
    const Outcome outcome = result == "WIN"    ? Outcome::Win
                            : result == "LOSS" ? Outcome::Loss
                            : result == "BE"   ? Outcome::BreakEven
                                               : Outcome::Ambiguous;
    // The parts of the time are read again as plain numbers because the close is put together from
    // them below.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    std::sscanf(time.c_str(), "%d-%d-%d %d:%d", &y, &mo, &d, &h, &mi);
    // Trades are entered a minute after their message and close 90 minutes after it unless a
    // case says otherwise; a win closes at its target, a loss or BE at its stop.
    const double sl = buy ? 2026.25 : 2036.75;
    // From the entry at 2031.5 the target is 5 points away and the stop 5.25, on opposite sides
    // for a buy and a sell. The 5.25 comes back as the divisor of the exit's second value, so
    // entry, stop and divisor must change together.
    const double target = buy ? 2036.5 : 2026.5;
    const bool ambiguous = outcome == Outcome::Ambiguous;
    // The close may carry more than 59 minutes: 09:15 gives 15 + 90 = 105 minutes after 09:00,
    // which the time arithmetic turns into 10:45. The exit's second value is the points over the
    // 5.25 at risk, rounded to two places: 5.0 / 5.25 gives 0.95. An ambiguous trade gets neither
    // that value nor an exit price.
    return TradeBuilder(outcome, pnl)
        .message_at(utc_time(time))
        .side(buy ? Direction::Buy : Direction::Sell)
        .fallback(fallback)
        .rr(rr)
        .entry(2031.5, sl)
        .target(target, 2)
        .either_way(12.5, -8.0)
        .entered_at(utc_time(time) + minutes{1})
        .closed_at(sys_days{year{y} / mo / d} + hours{h} + minutes{mi + 90})
        .exit(ambiguous                 ? std::nullopt
              : outcome == Outcome::Win ? std::optional(target)
                                        : std::optional(sl),
              ambiguous ? std::nullopt : std::optional(std::round(pnl / 5.25 * 100.0) / 100.0))
        .excursions(6.25, 2.5);
}

// Sets just what each message has. Result, signal, reason and the flags keep their defaults until
// the caller fills them in.
MessageVerdict message(std::int64_t id, const std::string& time, Verdict verdict,
                       std::string text) {
    MessageVerdict m;
    m.id = id;
    m.time = utc_time(time);
    m.verdict = verdict;
    m.text = std::move(text);
    return m;
}

orvex::signal::Signal make_signal(Direction direction, std::optional<double> entry, double sl,
                                  std::vector<double> tps) {
    // An entry of nullopt stands for a signal that names no price to enter at.
    orvex::signal::Signal s;
    s.direction = direction;
    s.entry = entry;
    s.sl = sl;
    s.tp_list = std::move(tps);
    return s;
}

// One message of every verdict, an edited signal, a signal without entry, a long text and
// forwarded posts, one of them from a hidden sender.
std::vector<MessageVerdict> messages() {
    // The lines after each push_back complete that message through out.back(), so they must stay
    // between it and the next push_back.
    std::vector<MessageVerdict> out;
    out.push_back(message(7001, "2024-01-02 09:15 UTC", Verdict::Trade,
                          "XAUUSD BUY 2031.5\nTP 2036.5\nSL 2026.25"));
    // A message judged a trade also carries the trade's outcome; the other verdicts leave it
    // unset.
    out.back().result = Outcome::Win;
    out.back().signal = make_signal(Direction::Buy, 2031.5, 2026.25, {2036.5, 2041.5});
    out.back().edited = true;
    out.push_back(message(7002, "2024-01-02 09:20 UTC", Verdict::NoText, ""));
    // The empty text belongs to the verdict: this message has nothing to parse.
    out.push_back(message(7003, "2024-01-02 10:00 UTC", Verdict::NoSignal,
                          "Good morning traders, " + std::string(200, 'x')));
    out.push_back(message(7004, "2024-01-03 08:05 UTC", Verdict::NotEvaluable, "gold sell"));
    // The stop of a sell belongs above the price, and 2020 lies below the 2031.5 the sample trades
    // are entered at.
    out.back().reason = NotEvaluable::StopWrongSide;
    out.back().signal = make_signal(Direction::Sell, std::nullopt, 2020.0, {2010.0});
    out.push_back(message(7005, "2024-01-09 12:00 UTC", Verdict::NoPriceData, "gold buy"));
    // The signal was read in full, so it is kept although there are no prices to try it on.
    out.back().signal = make_signal(Direction::Buy, 2040.0, 2035.0, {2045.0});
    out.push_back(message(7006, "2024-01-09 12:30 UTC", Verdict::Trade, "gold sell now"));
    out.back().result = Outcome::Ambiguous;
    out.back().signal = make_signal(Direction::Sell, 2040.0, 2045.0, {2035.0});
    // A forwarded post can still be a trade; the verdict Forwarded is used for the next message
    // only.
    out.back().forwarded_from = "Bullion Desk";
    out.push_back(message(7007, "2024-01-10 08:00 UTC", Verdict::Forwarded, "gold buy 2050"));
    out.back().signal = make_signal(Direction::Buy, 2050.0, 2045.0, {2055.0});
    out.back().forwarded_from = "";
    return out;
}

// Every row kind, an rr of 1.5, 0 and none, and every optional Dashboard row.
void edges(const std::string& folder) {
    // An rr of 0.0 and one of nullopt both occur, so a check can tell a real zero from a missing
    // value. The rows mix both sides, all outcomes but break-even, and trades with and without
    // fallback.
    const std::vector<TradeResult> results{
        make_trade("2024-01-02 09:15 UTC", "BUY", "WIN", false, 1.5, 5.0),
        make_trade("2024-01-02 11:40 UTC", "SELL", "WIN", true, 0.0, 3.25),
        make_trade("2024-01-03 08:05 UTC", "BUY", "AMBIGUOUS", true, 2.0, 0.0),
        make_trade("2024-01-03 14:30 UTC", "SELL", "LOSS", false, std::nullopt, -6.5),
        make_trade("2024-01-04 10:00 UTC", "BUY", "LOSS", false, 1.0, 0.0),
        make_trade("2024-01-05 16:45 UTC", "SELL", "WIN", false, 1.25, 4.75),
    };
    // The statistics are set by hand and not counted from the rows: decided(2, 2) stands beside
    // three wins and two losses. This lets a case use values such as an infinite ratio, a missing
    // one and a TP level without a rate, whatever the trades are.
    const Stats stats =
        StatsBuilder()
            .decided(2, 2)
            .ambiguous(1, 1)
            .ratios(std::numeric_limits<double>::infinity(), std::nullopt, 0.0)
            .averages(4.0, -3.25)
            .sums(0.0, 0.0)
            .points(-1.5, 3.25)
            .streaks(2, 1)
            .tp_rates({TpRate{7, 10, 0.7}, TpRate{1, 4, 0.25}, TpRate{0, 2, std::nullopt}}, 0.45, 9,
                      20);
    orvex::report::ReportRequest request;
    request.results = results;
    request.stats = stats;
    request.path = folder + "/edges.xlsx";
    request.messages = messages();
    request.group_name = "Gold Room";
    request.tp_target = 3;
    request.total_fetched = 12345;
    request.deleted_count = 1234;
    request.deleted_pct = 10.1;
    orvex::report::_save_excel(request);
}

// No optional rows, a missing TP level, no "Last TP" row and no trades.
void plain(const std::string& folder) {
    // The figures agree with each other: 49 wins of 3.5 make 171.5, 51 losses of 3.75 make 191.25,
    // and the difference is the -19.75 points. The second TP level was offered by no trade, 0 of
    // 0, and so has no rate.
    const Stats stats =
        StatsBuilder()
            .decided(49, 51)
            .ratios(0.99, 0.0, -0.25)
            .averages(3.5, -3.75)
            .sums(171.5, -191.25)
            .points(-19.75, 40.0)
            .streaks(4, 6)
            .tp_rates({TpRate{49, 100, 0.49}, TpRate{0, 0, std::nullopt}, TpRate{5, 10, 0.5}});
    orvex::report::ReportRequest request;
    // The results stay empty, so the trade tables have no rows while the statistics speak of 100
    // trades.
    request.stats = stats;
    request.path = folder + "/plain.xlsx";
    request.group_name = "Signals";
    request.tp_target = 1;
    request.date_from = year{2024} / January / 1;
    request.date_to = year{2024} / March / 31;
    // A negative offset, for times west of UTC.
    request.tz_offset = -3.0;
    request.total_fetched = 2000;
    request.deleted_count = 200;
    request.deleted_pct = 10.0;
    orvex::report::_save_excel(request);
}

// No TP hit-rate section; three trades.
void no_tp(const std::string& folder) {
    const std::vector<TradeResult> results{
        make_trade("2024-02-01 09:00 UTC", "BUY", "WIN", false, 1.5, 5.0),
        make_trade("2024-02-01 10:00 UTC", "SELL", "LOSS", false, 1.0, -4.0),
        make_trade("2024-02-01 11:00 UTC", "BUY", "WIN", true, 2.0, 2.5),
    };
    // tp_rates is not called, and that is what leaves the section out. The 3.5 points are the sum
    // of the rows: 5 - 4 + 2.5.
    const Stats stats = StatsBuilder().decided(2, 1).ratios(1.0, 1.5, 1.1666).points(3.5, 0.0);
    orvex::report::ReportRequest request;
    request.results = results;
    request.stats = stats;
    request.path = folder + "/no_tp.xlsx";
    request.group_name = "Desk";
    request.tp_target = 10;
    // Only the start is set, so the period is open at its end.
    request.date_from = year{2024} / February / 1;
    // A half-hour offset; tz_tag would write it as UTC+2, the even one of the two nearest hours.
    request.tz_offset = 2.5;
    request.total_fetched = 3;
    request.deleted_count = 0;
    // The share is given on its own and not worked out from the count, which is 0 here.
    request.deleted_pct = 5.0;
    orvex::report::_save_excel(request);
}

// Outcome, side, TP number, rr and time each repeat at their own pace, so twenty rows cover many
// combinations without a table of them. The result is the same on every run. Trade 1 is held 12
// days longer and so closes after trade 2, whose message comes nine days later; this separates
// message order from close order.
void twenty(const std::string& folder) {
    std::vector<TradeResult> results;
    const char* kinds[] = {"WIN", "WIN", "LOSS", "WIN", "AMBIGUOUS", "LOSS", "WIN"};
    for (int i = 0; i < 20; ++i) {
        const std::string kind = kinds[i % 7];
        const bool fallback = i == 3 || i == 13;
        // Wins grow with the index, 4.0 for the first and 4.75 for trade 3, so they can be told
        // apart; losses are all alike.
        const double pnl = kind == "WIN" ? 4.0 + i * 0.25 : kind == "LOSS" ? -5.5 : 0.0;
        // Every nine days from November to April, with no trade in January.
        sys_days day = sys_days{2023y / November / 3} + days{9 * i};
        // The shift applies to every later trade and not just to those in January. Trade 6 falls
        // on 27 December, trade 7 moves from 5 January to 5 February, and the nine-day steps go on
        // from there.
        if (day >= sys_days{2024y / January / 1}) {
            day += days{31};
        }
        const year_month_day date{day};
        char time[32];
        // make_trade reads this text back, so it must keep the same layout. The hours run from 8
        // to 16 and the minutes wrap at 60: trade 9 is at 08:03.
        std::snprintf(time, sizeof time, "%04d-%02u-%02u %02d:%02d UTC",
                      static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                      static_cast<unsigned>(date.day()), 8 + i % 9, (i * 7) % 60);
        // Every sixth trade, beginning with the first, has no rr; the others rise by 0.1, so trade
        // 5 has 1.5.
        TradeResult trade = make_trade(time, i % 2 == 0 ? "BUY" : "SELL", kind, fallback,
                                       i % 6 == 0 ? std::optional<double>{} : 1.0 + i * 0.1, pnl);
        // Replaces the fixed number that make_trade sets, going round 1, 2 and 3.
        trade.tp_num = 1 + i % 3;
        // Some trades run for days, so the close order differs from the message order.
        trade.hit_candle += days{i % 4 == 1 ? 12 : 0};
        // The previews have line breaks, an empty line and double blanks, and that of trade 7 is
        // 200 characters longer, which puts shortening to one line to the test.
        trade.msg_preview = std::string("XAUUSD ") + (i % 2 == 0 ? "BUY" : "SELL") +
                            " NOW @ 2031.5\n\nTP1 2036.5\nTP2 2041.5\nSL 2026.25  #signal" +
                            std::to_string(i) + (i == 7 ? std::string(200, '!') : "");
        results.push_back(trade);
    }
    Stats stats =
        StatsBuilder()
            .decided(12, 4)
            .ambiguous(4, 2)
            .ratios(3.41, 1.62, 2.45)
            .averages(6.3, -5.5)
            .sums(75.6, -22.0)
            .points(53.6, 11.0)
            .streaks(3, 1)
            .tp_rates({TpRate{14, 20, 0.7}, TpRate{9, 20, 0.45}, TpRate{3, 12, 0.25}}, 0.35, 7, 20)
            .analysis(-11.5, 0.42, orvex::engine::RateInterval{0.5, 0.9});
    // The hours and weekdays as the run counts them, for the sheet to be checked against.
    const Stats counted = orvex::engine::compute_stats(results);
    // Only these two tables are counted from the rows; the other statistics keep the values set by
    // hand above. The counting has to come after the loop, when the closing times are final.
    stats.by_hour = counted.by_hour;
    stats.by_weekday = counted.by_weekday;
    orvex::report::ReportRequest request;
    request.results = results;
    request.stats = stats;
    // TP2 is this run's and TP3 the best; TP1 has no profit factor for want of a loss.
    const double inf = std::numeric_limits<double>::infinity();
    // The TP2 row repeats the 53.6 points and the 3.41 from the statistics above, so they should
    // change together. TP3 leads with 60.25 points.
    request.tp_sweep = {{1, 10, 10, 0, 0, 4, 1.0, 1.0, 40.0, inf, 4.0, 0.0},
                        {2, 16, 12, 4, 0, 4, 0.75, 0.75, 53.6, 3.41, 3.35, -11.0},
                        {3, 15, 9, 5, 1, 4, 0.6, 0.5625, 60.25, 2.1, 3.77, -16.5}};
    request.path = folder + "/twenty.xlsx";
    request.group_name = "Gold Room";
    request.tp_target = 2;
    request.date_from = year{2024} / March / 1;
    request.date_to = year{2024} / March / 31;
    request.total_fetched = 412;
    request.deleted_count = 23;
    request.deleted_pct = 5.3;
    orvex::report::_save_excel(request);
}

// More rows than one chunk of sheet XML, in order, with a group name that needs escaping.
void many(const std::string& folder) {
    std::vector<TradeResult> results;
    for (int i = 0; i < 5000; ++i) {
        TradeResult trade = make_trade("2024-04-01 10:00 UTC", "BUY", i % 2 == 0 ? "WIN" : "LOSS",
                                       false, 1.0, i % 2 == 0 ? 1.0 : -1.0);
        // The entry price is the row's number, so a reader of the file can find a lost, doubled or
        // misplaced row among trades that otherwise come in just two kinds.
        trade.entry = i;
        results.push_back(trade);
    }
    // A spreadsheet's number cells cannot hold NaN, so the writer has to deal with this value in
    // the middle of ordinary ones.
    results[1].pnl_pts = std::nan("");
    Stats stats;
    orvex::report::ReportRequest request;
    request.results = results;
    request.stats = stats;
    request.path = folder + "/many.xlsx";
    // The ampersand and angle brackets have a meaning in XML and would break the sheet if written
    // as they are.
    request.group_name = "R&D <desk>";
    request.tp_target = 2;
    orvex::report::_save_excel(request);
}

// Only ambiguous trades: nothing decided to draw. From a basic group, whose ids say nothing of
// deleted messages.
void undecided(const std::string& folder) {
    const std::vector<TradeResult> results{
        make_trade("2024-05-02 09:15 UTC", "BUY", "AMBIGUOUS", false, 1.5, 0.0),
    };
    // Wins and losses are left unset, so nothing here gives a chart or a rate a value to stand on.
    const Stats stats = StatsBuilder().ambiguous(1);
    orvex::report::ReportRequest request;
    request.results = results;
    request.stats = stats;
    request.path = folder + "/undecided.xlsx";
    request.group_name = "Quiet";
    request.tp_target = 2;
    // The other cases leave this at its default; here it says that the count and share of deleted
    // messages mean nothing.
    request.deleted_known = false;
    orvex::report::_save_excel(request);
}

// A break-even trade between a win and a loss, and an ambiguous one, as trade management with
// risk sizing gives them.
void breakeven(const std::string& folder) {
    std::vector<TradeResult> results{
        make_trade("2024-05-02 09:00 UTC", "BUY", "WIN", false, 1.5, 5.0),
        make_trade("2024-05-02 10:00 UTC", "SELL", "BE", false, 1.0, 0.5),
        make_trade("2024-05-02 11:00 UTC", "BUY", "LOSS", false, 2.0, -5.25),
        make_trade("2024-05-02 12:00 UTC", "SELL", "AMBIGUOUS", false, 2.0, 0.0),
    };
    // The amounts follow from the settings below: 1% of 10,000 puts 100 at risk over 5.25 points,
    // so 5 points make 95.24, half a point 9.52 and a full loss -100. The ambiguous trade gets no
    // amount.
    results[0].pnl_money = 95.24;
    results[1].pnl_money = 9.52;
    results[2].pnl_money = -100.0;
    orvex::report::ReportRequest request;
    request.trade.spread = 0.25;
    request.trade.be_after = 1;
    request.trade.risk_pct = 1.0;
    request.trade.balance = 10000.0;
    // The money total is the sum of the three amounts, 95.24 + 9.52 - 100 = 4.76, and 0.000476 is
    // its share of the 10,000 balance. One win among three trades with a result gives the third.
    request.stats = StatsBuilder()
                        .decided(1, 1)
                        .breakevens(1, 0.5, 1.0 / 3.0)
                        .money(orvex::engine::MoneyStats{4.76, 0.000476, -100.0});
    request.results = results;
    request.path = folder + "/breakeven.xlsx";
    request.group_name = "Desk";
    request.tp_target = 2;
    orvex::report::_save_excel(request);
}

// A trade held across a hole in the price data beside one that was not, in a named zone.
void gap(const std::string& folder) {
    std::vector<TradeResult> results{
        make_trade("2024-06-03 09:00 UTC", "BUY", "WIN", false, 1.5, 5.0),
        make_trade("2024-06-04 10:00 UTC", "SELL", "LOSS", false, 1.0, -5.25),
    };
    // The trade and its message each have a flag of their own, so both are set for the same trade;
    // the second trade stays without one for comparison.
    results[0].held_across_gap = true;
    orvex::report::ReportRequest request;
    request.results = results;
    // Has the same time as the first trade, so that the two describe one signal. The second trade
    // has no message.
    request.messages.push_back(message(9001, "2024-06-03 09:00 UTC", Verdict::Trade, "gold buy"));
    request.messages.back().result = Outcome::Win;
    request.messages.back().held_across_gap = true;
    request.messages.back().signal = make_signal(Direction::Buy, 2031.5, 2026.25, {2036.5});
    request.stats = StatsBuilder().decided(1, 1);
    request.path = folder + "/gap.xlsx";
    request.group_name = "Broker Feed";
    request.tp_target = 1;
    // A named zone has an offset that depends on the date: Athens is three hours ahead of UTC in
    // June and two in winter.
    request.tz_name = "Europe/Athens";
    orvex::report::_save_excel(request);
}

// Sheets of 8 rows: the growing tables go on over further sheets, 4 trades (under a free row
// and the legend) or 6 equity rows and messages a sheet.
void continued(const std::string& folder) {
    orvex::report::ReportRequest request;
    // Nine trades at four a sheet fill two sheets and leave one for a third, and as nine equity
    // rows at six a sheet they need two. Every third is a loss, which makes the six wins and three
    // losses of the statistics.
    for (int i = 0; i < 9; ++i) {
        request.results.push_back(make_trade("2024-06-03 09:00 UTC", "BUY",
                                             i % 3 == 2 ? "LOSS" : "WIN", false, 1.0,
                                             i % 3 == 2 ? -5.0 : 5.0));
        // The trades share one time, so the rising entry price is what shows their order across
        // the sheets.
        request.results.back().entry = 2000.0 + i;
    }
    // Thirteen messages at six a sheet make two full sheets and a third with a single row. The
    // number in the id and text shows whether one was lost or repeated at a break.
    for (int i = 0; i < 13; ++i) {
        request.messages.push_back(message(100 + i, "2024-06-03 09:00 UTC", Verdict::NoSignal,
                                           "chatter " + std::to_string(i)));
    }
    request.stats = StatsBuilder().decided(6, 3);
    request.path = folder + "/continued.xlsx";
    request.group_name = "Busy";
    request.tp_target = 2;
    orvex::report::WriterOptions options;
    // A limit this low makes tables run over after a few rows, where a real sheet would need over
    // a million.
    options.sheet_rows = 8;
    orvex::report::_save_excel(request, options);
}

} // namespace

// The folder must exist beforehand, as a save does not create it. Each case builds its own request
// and file, so their order does not matter, but an exception from one ends the program before the
// later ones are written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: report_fixture_writer FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    edges(folder);
    plain(folder);
    no_tp(folder);
    twenty(folder);
    many(folder);
    undecided(folder);
    breakeven(folder);
    gap(folder);
    continued(folder);
    return 0;
}
