#pragma once

#include "base/time_zone.h"
#include "engine/candle_series.h"
#include "pricedata/file_report.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvex::pricedata {

// A price source that gives no data; what() is the text shown to the user, reports() what
// reading each of its files came to.
class PriceDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    PriceDataError(const std::string& what, std::vector<FileReport> reports)
        : std::runtime_error(what), reports_(std::move(reports)) {}

    const std::vector<FileReport>& reports() const { return reports_; }

private:
    std::vector<FileReport> reports_;
};

// A folder whose price files hold no usable row; file_list names them as the text does.
class NoValidRows : public PriceDataError {
public:
    NoValidRows(const std::string& text, std::string files, std::vector<FileReport> reports)
        : PriceDataError(text, std::move(reports)), file_list(std::move(files)) {}
    std::string file_list;
};

struct LoadedData {
    std::shared_ptr<const engine::CandleSeries> data;
    std::vector<std::string> files; // the names read, in reading order
    double tz_offset;
    std::vector<FileReport> reports{}; // one per file read, in reading order
};

// What a load depends on; equal fingerprints mean an earlier result still holds.
struct Fingerprint {
    std::string path;        // exactly as passed
    std::int64_t mtime = 0;  // newest modification time in file-clock ticks; 0 when unknown
    std::uintmax_t size = 0; // bytes, summed over a folder's price files; 0 when unknown
    std::optional<std::chrono::year_month_day> date_from;
    std::optional<std::chrono::year_month_day> date_to;
    double tz_offset = 0.0;
    // A load in a time zone: the zone's name, "hours" for a fixed offset; empty for the reading
    // by tz_offset alone, which shifts times with an offset of their own as well.
    std::string zone{};

    bool operator==(const Fingerprint&) const = default;
};

// The candles of a price file or a folder of price files, restricted to the UTC days date_from
// to date_to (inclusive), sorted by time with unique times, read afresh (PriceState keeps the
// last result). Fails with PriceDataError when a folder gives no data (NoValidRows when its
// price files hold no usable row), or with std::system_error
// when a file cannot be opened.
LoadedData load_data(const std::filesystem::path& path,
                     std::optional<std::chrono::year_month_day> date_from,
                     std::optional<std::chrono::year_month_day> date_to, double tz_offset = 0.0);
// The same for files whose clock is in zone, where a time with an offset of its own is converted
// with that offset alone. tz_offset of the result is the zone's hours.
LoadedData load_data(const std::filesystem::path& path,
                     std::optional<std::chrono::year_month_day> date_from,
                     std::optional<std::chrono::year_month_day> date_to,
                     const base::TimeZone& zone);

Fingerprint _get_fingerprint(const std::filesystem::path& path,
                             std::optional<std::chrono::year_month_day> date_from,
                             std::optional<std::chrono::year_month_day> date_to,
                             double tz_offset = 0.0);
// The fingerprint of a load in zone.
Fingerprint _get_fingerprint(const std::filesystem::path& path,
                             std::optional<std::chrono::year_month_day> date_from,
                             std::optional<std::chrono::year_month_day> date_to,
                             const base::TimeZone& zone);

// The year and month a price file's name carries ("XAUUSD_2024_01.csv", "ticks_20240115.csv").
std::optional<std::chrono::year_month> _date_range_from_filename(std::string_view name);

// Whether the month of the file's name meets the period (always, when it carries none).
bool _file_relevant(std::string_view name, std::optional<std::chrono::year_month_day> date_from,
                    std::optional<std::chrono::year_month_day> date_to);

// Whether a folder entry of this name is a price file (".csv" or ".txt", any case).
bool is_price_file_name(std::string_view name);

} // namespace orvex::pricedata
