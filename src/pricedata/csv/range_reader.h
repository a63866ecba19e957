#pragma once

#include "engine/candle_series.h"
#include "pricedata/csv/csv_layout.h"
#include "pricedata/csv/time_converter.h"
#include "pricedata/mapped_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvex::pricedata::detail {

inline constexpr std::size_t CHUNK_ROWS = 100000; // chunk size of the reading with the date_to cut
inline constexpr std::size_t FAST_CHUNK_ROWS = 4096; // without a cut: small enough to stay in cache

// Reading failed somewhere: the whole file gives the empty series. why says what failed, at
// the byte offset.
struct ReadFailure {
    const char* why = "";
    std::size_t offset = 0;
};

// The table reader over one byte range, chunk by chunk.
class RangeReader {
public:
    // mapped, when given, holds the bytes: what has been read is released from memory.
    // A row whose time field is header_time repeats the header: no unreadable line.
    RangeReader(std::string_view bytes, Encoding enc, char sep, std::size_t columns,
                std::size_t width, const Converter& conv, const MappedFile* mapped = nullptr,
                std::string_view header_time = {})
        : bytes_(bytes), enc_(enc), sep_(sep), columns_(columns), width_(width), conv_(conv),
          mapped_(mapped), header_time_(header_time) {
        if (conv.ticks()) {
            ticks_.emplace(conv.tick_candles());
        }
    }

    // Another reader of the same table, from its start.
    RangeReader fresh() const {
        return {bytes_, enc_, sep_, columns_, width_, conv_, mapped_, header_time_};
    }

    std::string_view bytes() const { return bytes_; }

    bool saw_quote = false;
    ReadStats stats; // of the rows read

    // Writes what is still held of the rows read: the last minute of a tick file.
    void finish(engine::CandleSeries::Columns& out) {
        if (ticks_) {
            ticks_->finish(out);
        }
    }

    // Reads [begin, end) into out; stops early after the chunk that passes the cut. Returns
    // where reading stopped. The first row, when given, opens the first chunk.
    std::size_t read(std::size_t begin, std::size_t end, std::size_t chunk_rows,
                     std::optional<std::int64_t> cut_us, std::size_t max_chunks,
                     const std::vector<std::string_view>* first_row, TimeMode& mode,
                     bool& mode_chosen, engine::CandleSeries::Columns& out);

private:
    std::optional<LocalDateTime> general_time(const std::vector<std::string_view>& rows,
                                              std::size_t i, const TimeMode& mode) const;
    std::size_t apply_cut(std::vector<std::string_view>& rows, std::size_t n, std::int64_t cut_us,
                          const TimeMode& mode, bool& stop);
    // Adds the chunk's rows to out, counting them by their fate.
    void convert_rows(const std::vector<std::string_view>& rows, std::size_t n,
                      engine::CandleSeries::Columns& out);

    std::string_view bytes_;
    Encoding enc_;
    char sep_;
    std::size_t columns_;
    std::size_t width_;
    const Converter& conv_;
    const MappedFile* mapped_;
    std::string_view header_time_;
    std::vector<std::optional<LocalDateTime>> times_; // of the chunk's rows, as converted
    std::vector<std::size_t> row_begins_;             // where the chunk's rows begin
    DtFormat::DayCache day_cache_;
    std::optional<TickCandles> ticks_;
};

} // namespace orvex::pricedata::detail
