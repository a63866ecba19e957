/*
 * Writes one made-up channel history in two formats, as a single JSON file and as a series of
 * linked HTML pages. Both writers loop over a message number k and ask generated for that
 * message's id, time, kind and flags, and shape.prices for the prices to quote. As nothing is
 * stored between messages, the two exports agree because they pass the same k and shape. The date
 * helpers all go through civil and differ only in layout. The message writers stream their text
 * directly, so the order of the output statements is the order of the fields and tags.
 */
#include "bench_inputs.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace orvex::bench {

namespace {

using namespace std::chrono;

// The HTML writer produces whole pages only: 400,000 messages give 400 files, while 1,500 would
// give one file with the first 1,000. A count that is a multiple of this keeps both exports equal.
constexpr int PER_HTML_FILE = 1000;

// What one generated message holds; the same for the JSON and the HTML export.
struct Generated {
    // Starts at 1, so it is k + 1; the chat texts and photo names quote k itself.
    std::int64_t id = 0;
    std::int64_t unix = 0;
    int kind = 0; // 0 plain, 1 signal with entities, 2 photo with caption, 3 service, 4 poll
    bool forwarded = false;
    bool reply = false;
    bool edited = false;
};

// Depends on shape and k alone. For k = 0 it gives id 1, a signal that is forwarded and edited but
// no reply, as there is nothing before it to answer.
Generated generated(const ExportShape& shape, int k) {
    Generated g;
    g.id = k + 1;
    // Widened before multiplying, since the product would overflow a 32-bit int at about 15.7
    // million messages.
    g.unix = shape.first.time_since_epoch().count() + static_cast<std::int64_t>(k) * 137;
    const int r = k % 50;
    // Of each 50, remainders 0 to 14 are signals, 15 to 19 photos, 20 the service message, 21 the
    // poll and 22 to 49 plain chat.
    g.kind = r < 15 ? 1 : r < 20 ? 2 : r == 20 ? 3 : r == 21 ? 4 : 0;
    g.forwarded = k % 23 == 0 && g.kind != 3;
    // Replies point to the id three lower. The first is k = 9, where id 10 answers id 7, so the
    // target always exists. Service messages take no flags: k = 270 is a multiple of 9 but has
    // remainder 20 and stays a bare pin.
    g.reply = k % 9 == 0 && g.kind != 3 && k > 0;
    g.edited = k % 17 == 0 && g.kind != 3;
    return g;
}

// Calendar fields of a unix time in UTC, held as int to suit the %d formats of the helpers below.
struct Civil {
    int y, mo, d, h, mi, s;
};

Civil civil(std::int64_t unix) {
    const sys_seconds t{seconds{unix}};
    // floor rounds towards the past even before 1970, so the time of day taken from the difference
    // is never negative.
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

// The day-first form of the HTML tooltips: the default shape's second message, k = 1, gives
// 01.01.2024 00:02:17.
std::string title_date(std::int64_t unix) {
    const Civil c = civil(unix);
    char out[40];
    std::snprintf(out, sizeof out, "%02d.%02d.%04d %02d:%02d:%02d", c.d, c.mo, c.y, c.h, c.mi, c.s);
    return out;
}

// The short time shown beside an HTML message, with the seconds cut off and not rounded: 00:02:17
// gives 00:02.
std::string clock_time(std::int64_t unix) {
    const Civil c = civil(unix);
    char out[16];
    std::snprintf(out, sizeof out, "%02d:%02d", c.h, c.mi);
    return out;
}

// Goes into a photo's file name, hence hyphens and an underscore in place of colons and spaces:
// 01-01-2024_00-02-17.
std::string file_date(std::int64_t unix) {
    const Civil c = civil(unix);
    char out[40];
    std::snprintf(out, sizeof out, "%02d-%02d-%04d_%02d-%02d-%02d", c.d, c.mo, c.y, c.h, c.mi, c.s);
    return out;
}

// Writes one element of the messages array. Fields up to the text end in a comma; from the kind's
// own block on, nothing ends in one, so that the optional reactions can bring theirs. last leaves
// out the comma after the object, which JSON does not allow at the end of an array.
void write_json_message(std::ostream& out, const ExportShape& shape, int k, bool last) {
    const Generated g = generated(shape, k);
    const std::string date = iso_date(g.unix);
    out << "  {\n   \"id\": " << g.id << ",\n   \"type\": \""
        << (g.kind == 3 ? "service" : "message") << "\",\n   \"date\": \"" << date
        << "\",\n   \"date_unixtime\": \"" << g.unix << "\",\n";
    // An edit is dated 300 seconds after posting, in both the readable and the unix field, which
    // must stay in step.
    if (g.edited) {
        out << "   \"edited\": \"" << iso_date(g.unix + 300) << "\",\n   \"edited_unixtime\": \""
            << g.unix + 300 << "\",\n";
    }
    // A service message pins the one just before it and carries no sender, so it closes its own
    // object and returns. The first is k = 20, where id 21 pins id 20.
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
    // Asked for every kind but service, though only signals and captions quote the result, so a
    // slow prices function costs time on chat messages too.
    const SignalPrices p = shape.prices(sys_seconds{seconds{g.unix}}, static_cast<std::size_t>(k));
    char buy[64], tp[64], sl[64];
    std::snprintf(buy, sizeof buy, "%.2f", p.entry);
    std::snprintf(tp, sizeof tp, "%.2f", p.tp);
    std::snprintf(sl, sizeof sl, "%.2f", p.sl);
    switch (g.kind) {
    case 1:
        // The text is an array of strings and objects here, and text_entities repeats it in three
        // pieces; joined, both must read the same. For k = 0 with quoted_prices that is "XAUUSD
        // BUY @ 2000.00", "TP1: 2010.00" and "SL: 1990.00" on three lines. The side is always BUY,
        // so prices should return a target above the entry and a stop below it.
        out << "   \"text\": [\n    \"XAUUSD \",\n    {\n     \"type\": \"bold\",\n     \"text\": "
               "\"BUY\"\n    },\n    \" @ "
            << buy << "\\nTP1: " << tp << "\\nSL: " << sl
            << "\"\n   ],\n   \"text_entities\": [\n    {\n     \"type\": "
               "\"plain\",\n     \"text\": \"XAUUSD \"\n    },\n    {\n     \"type\": "
               "\"bold\",\n     \"text\": \"BUY\"\n    },\n    {\n     \"type\": \"plain\",\n"
               "     \"text\": \" @ "
            << buy << "\\nTP1: " << tp << "\\nSL: " << sl << "\"\n    }\n   ]";
        break;
    case 2:
        // A caption is a plain string with a single entity, unlike the array of a signal, so a
        // reader meets both forms of the text field.
        out << "   \"photo\": \"photos/photo_" << k << "@" << file_date(g.unix)
            << ".jpg\",\n   \"photo_file_size\": 48213,\n   \"width\": 1280,\n   \"height\": "
               "720,\n   \"text\": \"Chart of the session, gold at "
            << buy
            << "\",\n   \"text_entities\": [\n    {\n     \"type\": \"plain\",\n     \"text\": "
               "\"Chart of the session, gold at "
            << buy << "\"\n    }\n   ]";
        break;
    case 4:
        // A poll keeps its content in its own object and leaves the text empty.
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
    // Starts with the comma that the blocks above left out. Service messages have returned by now
    // and never get reactions.
    if (k % 7 == 0) {
        out << ",\n   \"reactions\": [\n    {\n     \"type\": \"emoji\",\n     \"count\": 4,\n"
               "     \"emoji\": \"\xf0\x9f\x94\xa5\"\n    }\n   ]";
    }
    out << "\n  }" << (last ? "\n" : ",\n");
}

// Writes the message that write_json_message writes for the same k, but without its edits and
// reactions, which leave no trace in the HTML.
void write_html_message(std::ostream& out, const ExportShape& shape, int k) {
    const Generated g = generated(shape, k);
    // The offset is fixed because the dates are UTC.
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
    // Opens a nested body that stays open, so that the reply note and the content land inside it;
    // the matching test after the switch closes it. k = 207 is both forwarded and a reply.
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
    // Same arguments as in the JSON writer, so both formats quote the same numbers.
    const SignalPrices p = shape.prices(sys_seconds{seconds{g.unix}}, static_cast<std::size_t>(k));
    char buy[64], tp[64], sl[64];
    std::snprintf(buy, sizeof buy, "%.2f", p.entry);
    std::snprintf(tp, sizeof tp, "%.2f", p.tp);
    std::snprintf(sl, sizeof sl, "%.2f", p.sl);
    switch (g.kind) {
    case 1:
        // Breaks take the place of the JSON text's newlines, so both forms read as the same three
        // lines.
        out << "\n     <div class=\"text\">\nXAUUSD <strong>BUY</strong> @ " << buy
            << "<br>TP1: " << tp << "<br>SL: " << sl << "\n     </div>\n";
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
    // Must test the same flag as the opening above, or the page's nesting breaks.
    if (g.forwarded) {
        out << "\n     </div>\n";
    }
    out << "\n    </div>\n\n   </div>\n";
}

} // namespace

// k % 400 steps of 1.25 run from 2000.00 to 2498.75, and k = 400 is back at 2000.00. With the stop
// fixed, the distance to it grows from 10 to 508.75.
SignalPrices quoted_prices(sys_seconds, std::size_t k) {
    const double entry = 2000.0 + static_cast<double>(k % 400) * 1.25;
    return {entry, entry + 10.0, 1990.0};
}

void write_export_json(const std::filesystem::path& file, const ExportShape& shape) {
    std::ofstream out(file, std::ios::binary);
    out << "{\n \"name\": \"Gold Room\",\n \"type\": \"public_channel\",\n \"id\": "
           "1987654321,\n \"messages\": [\n";
    // Message numbers are int throughout, so the count must fit one. A count of 0 skips the loop
    // and leaves an empty array.
    const int count = static_cast<int>(shape.count);
    for (int k = 0; k < count; ++k) {
        write_json_message(out, shape, k, k + 1 == count);
    }
    out << " ]\n}";
}

void write_export_html(const std::filesystem::path& folder, const ExportShape& shape) {
    const int files = static_cast<int>(shape.count) / PER_HTML_FILE;
    for (int f = 0; f < files; ++f) {
        // The first page has no number and the second is messages2.html, so page f carries f + 1.
        const std::string name =
            f == 0 ? "messages.html" : "messages" + std::to_string(f + 1) + ".html";
        std::ofstream out(folder / name, std::ios::binary);
        out << "<!DOCTYPE html>\n<html>\n\n <head>\n\n  <meta charset=\"utf-8\"/>\n"
               "<title>Exported Data</title>\n\n  <meta name=\"viewport\" "
               "content=\"width=device-width, initial-scale=1.0\"/>\n\n  <link "
               "href=\"css/style.css\" rel=\"stylesheet\"/>\n\n  <script "
               "src=\"js/script.js\" type=\"text/javascript\">\n\n  </script>\n\n </head>"
               "\n\n <body onload=\"CheckLocation();\">\n\n  <div class=\"page_wrap\">\n\n"
               "   <div class=\"page_header\">\n\n    <div class=\"content\">\n\n     <div "
               "class=\"text bold\">\nGold Room\n     </div>\n\n    </div>\n\n   </div>\n\n"
               "   <div class=\"page_body chat_page\">\n\n    <div class=\"history\">\n";
        // k runs on across the pages, so ids, times and reply targets continue from one file to
        // the next.
        for (int k = f * PER_HTML_FILE; k < (f + 1) * PER_HTML_FILE; ++k) {
            write_html_message(out, shape, k);
        }
        // f + 2 is the number in the next page's name: the first page, f = 0, links to
        // messages2.html. The last page has no link, which ends the chain.
        if (f + 1 < files) {
            out << "\n    <a class=\"pagination block_link\" href=\"messages" << f + 2
                << ".html\">\nNext messages\n    </a>\n";
        }
        out << "\n    </div>\n\n   </div>\n\n  </div>\n\n </body>\n\n</html>\n";
    }
}

} // namespace orvex::bench
