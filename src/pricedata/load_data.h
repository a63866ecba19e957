#pragma once

#include "engine/candle_series.h"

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

// A price source that gives no data; what() is the text shown to the user.
class PriceDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A folder whose price files hold no usable row; file_list names them as the text does.
class NoValidRows : public PriceDataError {
public:
    NoValidRows(const std::string& text, std::string files)
        : PriceDataError(text), file_list(std::move(files)) {}
    std::string file_list;
};

struct LoadedData {
    std::shared_ptr<const engine::CandleSeries> data;
    std::vector<std::string> files; // the names read, in reading order
    double tz_offset;
};

// What a load depends on; equal fingerprints mean an earlier result still holds.
struct Fingerprint {
    std::string path;        // exactly as passed
    std::int64_t mtime = 0;  // newest modification time in file-clock ticks; 0 when unknown
    std::uintmax_t size = 0; // bytes, summed over a folder's price files; 0 when unknown
    std::optional<std::chrono::year_month_day> date_from;
    std::optional<std::chrono::year_month_day> date_to;
    double tz_offset = 0.0;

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

Fingerprint _get_fingerprint(const std::filesystem::path& path,
                             std::optional<std::chrono::year_month_day> date_from,
                             std::optional<std::chrono::year_month_day> date_to,
                             double tz_offset = 0.0);

// The year and month a price file's name carries ("XAUUSD_2024_01.csv", "ticks_20240115.csv").
std::optional<std::chrono::year_month> _date_range_from_filename(std::string_view name);

// Whether the month of the file's name meets the period (always, when it carries none).
bool _file_relevant(std::string_view name, std::optional<std::chrono::year_month_day> date_from,
                    std::optional<std::chrono::year_month_day> date_to);

// Whether a folder entry of this name is a price file (".csv" or ".txt", any case).
bool is_price_file_name(std::string_view name);

} // namespace orvex::pricedata
