/*
 * Turns trade results into comma-separated text, one line per result under a fixed header.
 * write_csv derives the file name with csv_path and streams the lines; record_line converts each
 * field to text with the helper for its type, and only then quotes it where needed.
 */
#include "report/csv_fallback.h"

#include "report/report_error.h"
#include "report/value_forms.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>

namespace orvex::report::detail {

namespace {

// The names must stay in the order of the fields array in record_line; nothing checks that the two
// agree.
constexpr const char* HEADER =
    "direction,entry,tp_list,tp_used,tp_num,tp_total,used_fallback,sl,rr,result,pnl_pts,"
    "pnl_win_pts,pnl_loss_pts,hit_candle,indep_hits,candle_secs,msg_time,msg_preview";

// Shortest text that reads back as the same double, always with a decimal point ("2.0").
std::string number_text(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc{} ? end : buffer);
    // The "e" and "n" keep exponents, "inf" and "nan" from getting a suffix: 2 becomes "2.0", but
    // "1e+22" stays as it is.
    if (text.find_first_of(".eEn") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string bool_text(bool value) { return value ? "True" : "False"; }

std::string time_text(engine::Timestamp time) {
    using namespace std::chrono;
    // Rounding down to the day keeps the time of day from being negative, even for times before
    // 1970.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02ld:%02ld:%02ld",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<long>(clock.hours().count()),
                  static_cast<long>(clock.minutes().count()),
                  static_cast<long>(clock.seconds().count()));
    std::string text = buffer;
    // The fraction is left out when it is zero, so whole seconds read like "2024-03-05
    // 14:30:00+00:00".
    if (const auto micros = clock.subseconds().count(); micros != 0) {
        std::snprintf(buffer, sizeof buffer, ".%06ld", static_cast<long>(micros));
        text += buffer;
    }
    return text + "+00:00";
}

// Gives "[2010.0, 2015.5]". With two or more values the text contains commas, so quoted_field
// later puts it in quotes and it stays one field.
template <typename T, typename Form>
std::string list_text(const std::vector<T>& values, Form form) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += form(values[i]);
    }
    return text + "]";
}

// A field with a comma, quote or line break is quoted, its quotes doubled.
std::string quoted_field(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        return value;
    }
    std::string quoted = "\"";
    for (const char c : value) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

std::string record_line(const engine::TradeResult& r) {
    // An absent rr becomes an empty field, so the later columns keep their place.
    const std::string fields[] = {
        std::string(signal::to_text(r.direction)),
        number_text(r.entry),
        list_text(r.tp_list, number_text),
        number_text(r.tp_used),
        std::to_string(r.tp_num),
        std::to_string(r.tp_total),
        bool_text(r.used_fallback),
        number_text(r.sl),
        r.rr ? number_text(*r.rr) : "",
        std::string(engine::to_text(r.result)),
        number_text(r.pnl_pts),
        number_text(r.pnl_win_pts),
        number_text(r.pnl_loss_pts),
        time_text(r.hit_candle),
        list_text(r.indep_hits, [](bool hit) { return bool_text(hit); }),
        number_text(r.candle_secs),
        msg_time_text(r.msg_time),
        r.msg_preview,
    };
    std::string line;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0) {
            line += ',';
        }
        line += quoted_field(fields[i]);
    }
    return line;
}

} // namespace

std::string csv_path(std::string path) {
    const std::string from = ".xlsx";
    // The search goes on after the four characters just put in: "a.xlsx.xlsx" becomes "a.csv.csv".
    // A path without the ending comes back unchanged.
    for (std::size_t at = path.find(from); at != std::string::npos; at = path.find(from, at + 4)) {
        path.replace(at, from.size(), ".csv");
    }
    return path;
}

void write_csv(const std::vector<engine::TradeResult>& results, const std::string& path) {
    const std::string csv_file = csv_path(path);
    // Binary mode keeps the line ends as a single "\n" on every platform.
    std::ofstream out(csv_file, std::ios::binary | std::ios::trunc);
    out << HEADER << '\n';
    for (const engine::TradeResult& result : results) {
        out << record_line(result) << '\n';
    }
    out.close();
    // Stream errors persist, so this one test after closing covers a failed open, a failed write
    // and a failed final flush.
    if (!out) {
        throw ReportError("Could not write the results file: " + csv_file);
    }
}

} // namespace orvex::report::detail
