// Reading chat exports: a generated Telegram Desktop export of 400,000 messages in one chat (about
// 200 MB of result.json, and the same chat as messages.html … messages400.html), written to a
// temporary folder at start. Each reading runs in a child process, so that its peak memory is its
// own; the goal for the JSON file is below 3 s and a peak below twice the file's size.
#include "run/message_file.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

constexpr int MESSAGES = 400000;
constexpr int PER_HTML_FILE = 1000;
constexpr std::int64_t FIRST_UNIX = 1704067200; // 2024-01-01 00:00:00 UTC

// What one generated message holds; the same for the JSON and the HTML export.
struct Generated {
    std::int64_t id = 0;
    std::int64_t unix = 0;
    int kind = 0; // 0 plain, 1 signal with entities, 2 photo with caption, 3 service, 4 poll
    bool forwarded = false;
    bool reply = false;
    bool edited = false;
};

Generated generated(int k) {
    Generated g;
    g.id = k + 1;
    g.unix = FIRST_UNIX + static_cast<std::int64_t>(k) * 137;
    const int r = k % 50;
    g.kind = r < 15 ? 1 : r < 20 ? 2 : r == 20 ? 3 : r == 21 ? 4 : 0;
    g.forwarded = k % 23 == 0 && g.kind != 3;
    g.reply = k % 9 == 0 && g.kind != 3 && k > 0;
    g.edited = k % 17 == 0 && g.kind != 3;
    return g;
}

struct Civil {
    int y, mo, d, h, mi, s;
};

Civil civil(std::int64_t unix) {
    const sys_seconds t{seconds{unix}};
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> time{t - day};
    return {static_cast<int>(ymd.year()),
            static_cast<int>(unsigned(ymd.month())),
            static_cast<int>(unsigned(ymd.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count())};
}

// The generated exports were made on a machine at UTC, so their local times are UTC times.
std::string iso_date(std::int64_t unix) {
    const Civil c = civil(unix);
    char out[40];
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d", c.y, c.mo, c.d, c.h, c.mi, c.s);
    return out;
}

std::string title_date(std::int64_t unix) {
    const Civil c = civil(unix);
    char out[40];
    std::snprintf(out, sizeof out, "%02d.%02d.%04d %02d:%02d:%02d", c.d, c.mo, c.y, c.h, c.mi, c.s);
    return out;
}

std::string clock_time(std::int64_t unix) {
    const Civil c = civil(unix);
    char out[16];
    std::snprintf(out, sizeof out, "%02d:%02d", c.h, c.mi);
    return out;
}

std::string file_date(std::int64_t unix) {
    const Civil c = civil(unix);
    char out[40];
    std::snprintf(out, sizeof out, "%02d-%02d-%04d_%02d-%02d-%02d", c.d, c.mo, c.y, c.h, c.mi, c.s);
    return out;
}

double price_of(int k) { return 2000.0 + (k % 400) * 1.25; }

void write_json_message(std::ostream& out, int k, bool last) {
    const Generated g = generated(k);
    const std::string date = iso_date(g.unix);
    out << "  {\n   \"id\": " << g.id << ",\n   \"type\": \""
        << (g.kind == 3 ? "service" : "message") << "\",\n   \"date\": \"" << date
        << "\",\n   \"date_unixtime\": \"" << g.unix << "\",\n";
    if (g.edited) {
        out << "   \"edited\": \"" << iso_date(g.unix + 300) << "\",\n   \"edited_unixtime\": \""
            << g.unix + 300 << "\",\n";
    }
    if (g.kind == 3) {
        out << "   \"actor\": \"Gold Room\",\n   \"actor_id\": \"channel1987654321\",\n"
               "   \"action\": \"pin_message\",\n   \"message_id\": "
            << g.id - 1 << ",\n   \"text\": \"\",\n   \"text_entities\": []\n  }"
            << (last ? "\n" : ",\n");
        return;
    }
    out << "   \"from\": \"Gold Room\",\n   \"from_id\": \"channel1987654321\",\n";
    if (g.forwarded) {
        out << "   \"forwarded_from\": \"Bullion Desk\",\n";
    }
    if (g.reply) {
        out << "   \"reply_to_message_id\": " << g.id - 3 << ",\n";
    }
    char buy[64], tp[64];
    std::snprintf(buy, sizeof buy, "%.2f", price_of(k));
    std::snprintf(tp, sizeof tp, "%.2f", price_of(k) + 10.0);
    switch (g.kind) {
    case 1:
        out << "   \"text\": [\n    \"XAUUSD \",\n    {\n     \"type\": \"bold\",\n     \"text\": "
               "\"BUY\"\n    },\n    \" @ "
            << buy << "\\nTP1: " << tp
            << "\\nSL: 1990.00\"\n   ],\n   \"text_entities\": [\n    {\n     \"type\": "
               "\"plain\",\n     \"text\": \"XAUUSD \"\n    },\n    {\n     \"type\": "
               "\"bold\",\n     \"text\": \"BUY\"\n    },\n    {\n     \"type\": \"plain\",\n"
               "     \"text\": \" @ "
            << buy << "\\nTP1: " << tp << "\\nSL: 1990.00\"\n    }\n   ]";
        break;
    case 2:
        out << "   \"photo\": \"photos/photo_" << k << "@" << file_date(g.unix)
            << ".jpg\",\n   \"photo_file_size\": 48213,\n   \"width\": 1280,\n   \"height\": "
               "720,\n   \"text\": \"Chart of the session, gold at "
            << buy
            << "\",\n   \"text_entities\": [\n    {\n     \"type\": \"plain\",\n     \"text\": "
               "\"Chart of the session, gold at "
            << buy << "\"\n    }\n   ]";
        break;
    case 4:
        out << "   \"poll\": {\n    \"question\": \"Buy or sell?\",\n    \"closed\": false,\n"
               "    \"total_voters\": 12,\n    \"answers\": [\n     {\n      \"text\": "
               "\"Buy\",\n      \"voters\": 7,\n      \"chosen\": false\n     },\n     {\n"
               "      \"text\": \"Sell\",\n      \"voters\": 5,\n      \"chosen\": false\n"
               "     }\n    ]\n   },\n   \"text\": \"\",\n   \"text_entities\": []";
        break;
    default:
        out << "   \"text\": \"Good session everyone, message number " << k
            << " of the day, stay patient with the market and wait for the next clean setup\",\n   "
               "\"text_entities\": [\n    {\n"
               "     \"type\": \"plain\",\n     \"text\": \"Good session everyone, message "
               "number "
            << k
            << " of the day, stay patient with the market and wait for the next clean setup\"\n    "
               "}\n   ]";
    }
    if (k % 7 == 0) {
        out << ",\n   \"reactions\": [\n    {\n     \"type\": \"emoji\",\n     \"count\": 4,\n"
               "     \"emoji\": \"\xf0\x9f\x94\xa5\"\n    }\n   ]";
    }
    out << "\n  }" << (last ? "\n" : ",\n");
}

void write_html_message(std::ostream& out, int k) {
    const Generated g = generated(k);
    const std::string title = title_date(g.unix) + " UTC+00:00";
    if (g.kind == 3) {
        out << "\n   <div class=\"message service\" id=\"message" << g.id
            << "\">\n\n    <div class=\"body details\">\nGold Room pinned <a "
               "href=\"#go_to_message"
            << g.id - 1 << "\" onclick=\"return GoToMessage(" << g.id - 1
            << ")\">this message</a>\n    </div>\n\n   </div>\n";
        return;
    }
    out << "\n   <div class=\"message default clearfix\" id=\"message" << g.id
        << "\">\n\n    <div class=\"pull_left userpic_wrap\">\n\n     <div class=\"userpic "
           "userpic2\" style=\"width: 42px; height: 42px\">\n\n      <div class=\"initials\" "
           "style=\"line-height: 42px\">\nGR\n      </div>\n\n     </div>\n\n    </div>\n\n"
           "    <div class=\"body\">\n\n     <div class=\"pull_right date details\" title=\""
        << title << "\">\n"
        << clock_time(g.unix)
        << "\n     </div>\n\n     <div class=\"from_name\">\nGold Room\n     </div>\n";
    if (g.forwarded) {
        out << "\n     <div class=\"pull_left forwarded userpic_wrap\">\n\n      <div "
               "class=\"userpic userpic5\" style=\"width: 42px; height: 42px\">\n\n       <div "
               "class=\"initials\" style=\"line-height: 42px\">\nBD\n       </div>\n\n      "
               "</div>\n\n     </div>\n\n     <div class=\"forwarded body\">\n\n      <div "
               "class=\"from_name\">\nBullion Desk<span class=\"date details\" title=\""
            << title << "\"> " << title_date(g.unix) << "</span>\n      </div>\n";
    }
    if (g.reply) {
        out << "\n     <div class=\"reply_to details\">\nIn reply to <a href=\"#go_to_message"
            << g.id - 3 << "\" onclick=\"return GoToMessage(" << g.id - 3
            << ")\">this message</a>\n     </div>\n";
    }
    char buy[64], tp[64];
    std::snprintf(buy, sizeof buy, "%.2f", price_of(k));
    std::snprintf(tp, sizeof tp, "%.2f", price_of(k) + 10.0);
    switch (g.kind) {
    case 1:
        out << "\n     <div class=\"text\">\nXAUUSD <strong>BUY</strong> @ " << buy
            << "<br>TP1: " << tp << "<br>SL: 1990.00\n     </div>\n";
        break;
    case 2:
        out << "\n     <div class=\"media_wrap clearfix\">\n\n      <a class=\"photo_wrap "
               "clearfix pull_left\" href=\"photos/photo_"
            << k << ".jpg\">\n\n       <img class=\"photo\" src=\"photos/photo_" << k
            << "_thumb.jpg\" style=\"width: 260px; height: 146px\"/>\n\n      </a>\n\n     "
               "</div>\n\n     <div class=\"text\">\nChart of the session, gold at "
            << buy << "\n     </div>\n";
        break;
    case 4:
        out << "\n     <div class=\"media_wrap clearfix\">\n\n      <div class=\"media_poll\">"
               "\n\n       <div class=\"question bold\">\nBuy or sell?\n       </div>\n\n"
               "       <div class=\"details\">\nAnonymous poll\n       </div>\n\n      </div>\n"
               "\n     </div>\n";
        break;
    default:
        out << "\n     <div class=\"text\">\nGood session everyone, message number " << k
            << " of the day, stay patient with the market and wait for the next clean setup\n     "
               "</div>\n";
    }
    if (g.forwarded) {
        out << "\n     </div>\n";
    }
    out << "\n    </div>\n\n   </div>\n";
}

struct BenchExport {
    fs::path dir;
    fs::path json;
    fs::path html;
    std::uintmax_t json_bytes = 0;
    std::uintmax_t html_bytes = 0;

    BenchExport() {
        dir = fs::temp_directory_path() / ("orvex_export_bench_" + std::to_string(::getpid()));
        json = dir / "json" / "result.json";
        html = dir / "html";
        fs::create_directories(json.parent_path());
        fs::create_directories(html);
        write_json();
        write_html();
        json_bytes = fs::file_size(json);
        for (const auto& entry : fs::directory_iterator(html)) {
            html_bytes += entry.file_size();
        }
    }
    ~BenchExport() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void write_json() const {
        std::ofstream out(json, std::ios::binary);
        out << "{\n \"name\": \"Gold Room\",\n \"type\": \"public_channel\",\n \"id\": "
               "1987654321,\n \"messages\": [\n";
        for (int k = 0; k < MESSAGES; ++k) {
            write_json_message(out, k, k + 1 == MESSAGES);
        }
        out << " ]\n}";
    }

    void write_html() const {
        const int files = MESSAGES / PER_HTML_FILE;
        for (int f = 0; f < files; ++f) {
            const std::string name =
                f == 0 ? "messages.html" : "messages" + std::to_string(f + 1) + ".html";
            std::ofstream out(html / name, std::ios::binary);
            out << "<!DOCTYPE html>\n<html>\n\n <head>\n\n  <meta charset=\"utf-8\"/>\n"
                   "<title>Exported Data</title>\n\n  <meta name=\"viewport\" "
                   "content=\"width=device-width, initial-scale=1.0\"/>\n\n  <link "
                   "href=\"css/style.css\" rel=\"stylesheet\"/>\n\n  <script "
                   "src=\"js/script.js\" type=\"text/javascript\">\n\n  </script>\n\n </head>"
                   "\n\n <body onload=\"CheckLocation();\">\n\n  <div class=\"page_wrap\">\n\n"
                   "   <div class=\"page_header\">\n\n    <div class=\"content\">\n\n     <div "
                   "class=\"text bold\">\nGold Room\n     </div>\n\n    </div>\n\n   </div>\n\n"
                   "   <div class=\"page_body chat_page\">\n\n    <div class=\"history\">\n";
            for (int k = f * PER_HTML_FILE; k < (f + 1) * PER_HTML_FILE; ++k) {
                write_html_message(out, k);
            }
            if (f + 1 < files) {
                out << "\n    <a class=\"pagination block_link\" href=\"messages" << f + 2
                    << ".html\">\nNext messages\n    </a>\n";
            }
            out << "\n    </div>\n\n   </div>\n\n  </div>\n\n </body>\n\n</html>\n";
        }
    }
};

const BenchExport& bench_export() {
    static const BenchExport e;
    return e;
}

struct ChildRun {
    double seconds = 0.0;
    double peak_mb = 0.0;
    std::size_t messages = 0;
};

// Reads the export in a child process and returns its wall time, its peak resident memory and
// the number of messages it read (sent back through a pipe).
ChildRun read_in_child(const fs::path& path) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return {};
    }
    const auto start = steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        std::size_t count = 0;
        try {
            count = orvex::run::read_message_file(path).messages.size();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        (void)!::write(channel[1], &count, sizeof count);
        ::_exit(0);
    }
    ::close(channel[1]);
    ChildRun run;
    (void)!::read(channel[0], &run.messages, sizeof run.messages);
    ::close(channel[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = duration<double>(steady_clock::now() - start).count();
    run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

void report(benchmark::State& state, const fs::path& path, std::uintmax_t bytes) {
    ChildRun last;
    for (auto _ : state) {
        last = read_in_child(path);
        state.SetIterationTime(last.seconds);
    }
    const double file_mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["file_mb"] = file_mb;
    state.counters["peak_mb"] = last.peak_mb;
    state.counters["peak_over_file"] = last.peak_mb / file_mb;
    state.counters["messages"] = static_cast<double>(last.messages);
}

void BM_ReadJsonExport(benchmark::State& state) {
    const BenchExport& e = bench_export();
    report(state, e.json, e.json_bytes);
}
BENCHMARK(BM_ReadJsonExport)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

void BM_ReadHtmlExport(benchmark::State& state) {
    const BenchExport& e = bench_export();
    report(state, e.html, e.html_bytes);
}
BENCHMARK(BM_ReadHtmlExport)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
