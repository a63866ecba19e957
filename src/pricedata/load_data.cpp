/*
 * Loads the candles of one price file, or of a folder of them, into a single series sorted by
 * time, and describes a source by a fingerprint that shows whether it has changed. Both load_data
 * overloads go through load_files, which lists and filters the names, reads each file through a
 * memory mapping, joins the columns and sorts once at the end. A month found in a file name lets a
 * folder load skip files outside the period without opening them. Fingerprints use file metadata
 * alone and show a failed lookup as zeros, whereas a load throws when a file cannot be opened.
 */
#include "pricedata/load_data.h"

#include "pricedata/candle_columns.h"
#include "pricedata/csv/csv_reader.h"
#include "pricedata/mapped_file.h"
#include "pricedata/text_util.h"

#include <algorithm>
#include <system_error>

namespace orvex::pricedata {

using engine::CandleSeries;
using std::chrono::year_month;
using std::chrono::year_month_day;
namespace fs = std::filesystem;

namespace {

// Changes ASCII letters only, whatever the locale; the bytes of other UTF-8 characters pass
// unchanged.
std::string lower_case(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
}

// The names of the folder's price files, by code point.
std::vector<std::string> price_files(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (is_price_file_name(name)) {
            names.push_back(std::move(name));
        }
    }
    // Directory iteration has no fixed order; sorting makes the order of names, reports and joined
    // rows repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// The names as a list for a message: ['a.csv', 'b.csv'].
std::string name_list(const std::vector<std::string>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        const std::string& n = names[i];
        // A name such as it's.csv goes into double quotes; one that holds both kinds of quote
        // stays in single quotes, with a backslash before each single quote inside.
        if (n.find('\'') != std::string::npos && n.find('"') == std::string::npos) {
            out += '"' + n + '"';
        } else {
            out += '\'';
            for (char c : n) {
                out += c == '\'' ? std::string("\\'") : std::string(1, c);
            }
            out += '\'';
        }
    }
    return out + "]";
}

// Keeps the file mapped only for the length of this call. The reader is handed no path, so the
// name is added to its report afterwards.
detail::FileRead read_file(const fs::path& path, std::optional<year_month_day> date_from,
                           std::optional<year_month_day> date_to, const base::TimeZone& zone,
                           bool shift_own_offsets) {
    const detail::MappedFile file(path);
    detail::FileRead read =
        detail::read_price_file(file.bytes(), date_from, date_to, zone, shift_own_offsets, &file);
    read.report.name = path.filename().string();
    return read;
}

LoadedData load_files(const fs::path& path, std::optional<year_month_day> date_from,
                      std::optional<year_month_day> date_to, const base::TimeZone& zone,
                      bool shift_own_offsets) {
    CandleSeries::Columns merged;
    std::vector<std::string> names;
    std::vector<FileReport> reports;
    std::error_code ec;
    // A path that cannot be examined counts as no directory and goes to the single-file branch,
    // where opening it throws the system error.
    if (fs::is_directory(path, ec)) {
        const auto all = price_files(path);
        if (all.empty()) {
            throw PriceDataError("No CSV/TXT files found in folder: " + path.string());
        }
        for (const auto& name : all) {
            if (_file_relevant(name, date_from, date_to)) {
                names.push_back(name);
            }
        }
        for (const auto& name : names) {
            detail::FileRead read =
                read_file(path / name, date_from, date_to, zone, shift_own_offsets);
            reports.push_back(std::move(read.report));
            // While nothing has been collected, the columns are moved in whole, which also
            // replaces the empty result of an earlier file.
            if (merged.time.empty()) {
                merged = std::move(read.columns);
            } else {
                detail::append_columns(merged, std::move(read.columns));
            }
        }
        // Also reached when the month filter ruled out every name; the list in the message is then
        // [].
        if (merged.time.empty()) {
            throw NoValidRows("No valid rows parsed from downloaded file(s): " + name_list(names) +
                                  ". Check the CSV content/header.",
                              name_list(names), std::move(reports));
        }
    } else {
        // A single file is read whatever its extension or the month in its name, and a lack of
        // rows is not checked here but left to the report.
        detail::FileRead read = read_file(path, date_from, date_to, zone, shift_own_offsets);
        merged = std::move(read.columns);
        reports.push_back(std::move(read.report));
        names.push_back(path.filename().string());
    }
    // Sorting waits until all files are joined, because name order need not be time order and
    // files may overlap.
    auto data = std::make_shared<const CandleSeries>(detail::sorted_by_time(std::move(merged)));
    return {std::move(data), std::move(names), zone.hours(), std::move(reports)};
}

// The first ym-shaped place of the name: 4 digits, optionally "-" or "_", 2 digits that no
// further digit follows.
std::optional<std::pair<int, int>> year_month_place(std::string_view s) {
    using detail::all_digits;
    using detail::digits_value;
    using detail::is_digit;
    // In "XAUUSD_2024_01" the form with a separator matches at 2024 and gives (2024, 1). In
    // "ticks_20240115" 2024 fails because 01 is followed by another digit, and the scan moves on
    // until it accepts 2401 and 15.
    for (std::size_t i = 0; i + 6 <= s.size(); ++i) {
        if (!all_digits(s.substr(i, 4))) {
            continue;
        }
        for (std::size_t sep : {1, 0}) {
            const std::size_t m = i + 4 + sep;
            if (sep == 1 && (s[i + 4] != '-' && s[i + 4] != '_')) {
                continue;
            }
            // The loop bound leaves room for six characters only, while the form with a separator
            // needs seven, hence the first test.
            if (m + 2 <= s.size() && all_digits(s.substr(m, 2)) &&
                (m + 2 == s.size() || !is_digit(s[m + 2]))) {
                return std::pair{digits_value(s.substr(i, 4)), digits_value(s.substr(m, 2))};
            }
        }
    }
    return std::nullopt;
}

// Turns away digits that only look like a date, such as year 2401 with month 15.
std::optional<year_month> valid_year_month(int y, int m) {
    if (y < 1990 || y > 2100 || m < 1 || m > 12) {
        return std::nullopt;
    }
    return year_month{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)}};
}

} // namespace

bool is_price_file_name(std::string_view name) {
    const std::string lower = lower_case(name);
    auto ends = [&](std::string_view suffix) {
        // The size test comes first because the subtraction below would wrap around for a name
        // shorter than the suffix.
        return lower.size() >= suffix.size() &&
               lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return ends(".csv") || ends(".txt");
}

std::optional<year_month> _date_range_from_filename(std::string_view name) {
    // Folder and extension are dropped so that their digits cannot be taken for a date.
    const std::string stem = fs::path(std::string(name)).filename().stem().string();
    if (const auto place = year_month_place(stem)) {
        if (auto ym = valid_year_month(place->first, place->second)) {
            return ym;
        }
    }
    // Serves names with a full date: "ticks_20240115" first yields 2401 and 15, which are
    // rejected, and then its eight digits give 2024 and 01. The first such run decides, and its
    // day is not looked at.
    for (std::size_t i = 0; i + 8 <= stem.size(); ++i) {
        if (detail::all_digits(std::string_view(stem).substr(i, 8))) {
            return valid_year_month(detail::digits_value(std::string_view(stem).substr(i, 4)),
                                    detail::digits_value(std::string_view(stem).substr(i + 4, 2)));
        }
    }
    return std::nullopt;
}

bool _file_relevant(std::string_view name, std::optional<year_month_day> date_from,
                    std::optional<year_month_day> date_to) {
    if (!date_from && !date_to) {
        return true;
    }
    const auto ym = _date_range_from_filename(name);
    // Without a month in the name only the contents can tell, so the file is kept.
    if (!ym) {
        return true;
    }
    // The name is taken to cover its whole month: with date_from 10 February 2024, 2024_01 ends on
    // 31 January and is skipped, while 2024_02 ends on 29 February and is kept.
    const year_month_day first{ym->year(), ym->month(), std::chrono::day{1}};
    const year_month_day last{
        std::chrono::year_month_day_last{ym->year(), std::chrono::month_day_last{ym->month()}}};
    if (date_from && std::chrono::sys_days{last} < std::chrono::sys_days{*date_from}) {
        return false;
    }
    return !(date_to && std::chrono::sys_days{first} > std::chrono::sys_days{*date_to});
}

Fingerprint _get_fingerprint(const fs::path& path, std::optional<year_month_day> date_from,
                             std::optional<year_month_day> date_to, double tz_offset) {
    Fingerprint fp{path.string(), 0, 0, date_from, date_to, tz_offset};
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        std::int64_t newest = 0;
        std::uintmax_t total = 0;
        bool any = false;
        // Counts every price file in the folder, even those whose month the period would leave
        // out.
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
            if (!is_price_file_name(it->path().filename().string())) {
                continue;
            }
            const auto mtime = it->last_write_time(ec);
            // A successful file_size would clear ec and hide a failure to read the time, so it is
            // called only when there was none.
            const auto size = ec ? 0 : it->file_size(ec);
            if (ec) {
                break;
            }
            // The first time is taken as it is: the file clock's epoch may lie in the future, so
            // counts can be negative and a start at 0 would wrongly win.
            newest = any ? std::max<std::int64_t>(newest, mtime.time_since_epoch().count())
                         : mtime.time_since_epoch().count();
            total += size;
            any = true;
        }
        // A scan that broke off leaves both fields at zero instead of giving a partial sum.
        if (!ec && any) {
            fp.mtime = newest;
            fp.size = total;
        }
        return fp;
    }
    const auto mtime = fs::last_write_time(path, ec);
    const auto size = ec ? 0 : fs::file_size(path, ec);
    if (!ec) {
        fp.mtime = mtime.time_since_epoch().count();
        fp.size = size;
    }
    return fp;
}

LoadedData load_data(const fs::path& path, std::optional<year_month_day> date_from,
                     std::optional<year_month_day> date_to, double tz_offset) {
    return load_files(path, date_from, date_to, base::TimeZone::fixed(tz_offset), true);
}

LoadedData load_data(const fs::path& path, std::optional<year_month_day> date_from,
                     std::optional<year_month_day> date_to, const base::TimeZone& zone) {
    return load_files(path, date_from, date_to, zone, false);
}

Fingerprint _get_fingerprint(const fs::path& path, std::optional<year_month_day> date_from,
                             std::optional<year_month_day> date_to, const base::TimeZone& zone) {
    Fingerprint fp = _get_fingerprint(path, date_from, date_to, zone.hours());
    // Sets a fixed zone apart from a load by tz_offset alone: even with equal hours the two treat
    // times with their own offset differently, so their fingerprints must not match.
    fp.zone = zone.is_named() ? zone.id() : "hours";
    return fp;
}

} // namespace orvex::pricedata
