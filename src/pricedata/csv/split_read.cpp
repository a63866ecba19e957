#include "pricedata/csv/split_read.h"

#include "pricedata/candle_columns.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <thread>

namespace orvex::pricedata::detail {

void read_in_two_halves(RangeReader& reader, std::size_t begin,
                        const std::vector<std::string_view>* first_row, Columns& out) {
    const std::string_view bytes = reader.bytes();
    const std::size_t no_limit = std::numeric_limits<std::size_t>::max();
    const std::optional<std::int64_t> no_cut;
    TimeMode mode;
    bool mode_chosen = false;
    const std::size_t split_from = reader.read(begin, bytes.size(), FAST_CHUNK_ROWS, no_cut, 1,
                                               first_row, mode, mode_chosen, out);
    if (split_from >= bytes.size()) {
        return;
    }
    if (!mode_chosen) {
        // No row yet to choose the time format from: both halves could not share it.
        reader.read(split_from, bytes.size(), FAST_CHUNK_ROWS, no_cut, no_limit, nullptr, mode,
                    mode_chosen, out);
        return;
    }
    const std::size_t bytes_per_row =
        out.time.empty() ? 64 : std::max<std::size_t>(16, (split_from - begin) / out.time.size());
    const std::size_t lf = bytes.find('\n', split_from + (bytes.size() - split_from) / 2);
    const std::size_t mid = lf == std::string_view::npos ? bytes.size() : lf + 1;
    auto rows_in = [&](std::size_t n) { return n / bytes_per_row * 21 / 20 + 16; };
    reserve_columns(out, out.time.size() + rows_in(bytes.size() - split_from));
    const std::size_t out_start = out.time.size();
    reader.saw_quote = false;
    Columns second;
    reserve_columns(second, rows_in(bytes.size() - mid));
    RangeReader reader2 = reader.fresh();
    std::exception_ptr second_error;
    bool second_failed = false;
    {
        std::jthread worker([&] {
            try {
                TimeMode m = mode;
                bool chosen = true;
                reader2.read(mid, bytes.size(), FAST_CHUNK_ROWS, no_cut, no_limit, nullptr, m,
                             chosen, second);
            } catch (const ReadFailure&) {
                second_failed = true;
            } catch (...) {
                second_error = std::current_exception();
            }
        });
        bool first_failed = false;
        try {
            reader.read(split_from, mid, FAST_CHUNK_ROWS, no_cut, no_limit, nullptr, mode,
                        mode_chosen, out);
        } catch (const ReadFailure&) {
            first_failed = true;
        }
        worker.join();
        if (second_error) {
            std::rethrow_exception(second_error);
        }
        if (!reader.saw_quote && !reader2.saw_quote && (first_failed || second_failed)) {
            throw ReadFailure{};
        }
    }
    // A quote anywhere can make a line break part of a field: then one thread reads the rest
    // again.
    if (reader.saw_quote || reader2.saw_quote) {
        truncate_columns(out, out_start);
        RangeReader again = reader.fresh();
        again.read(split_from, bytes.size(), FAST_CHUNK_ROWS, no_cut, no_limit, nullptr, mode,
                   mode_chosen, out);
        return;
    }
    append_columns(out, std::move(second));
}

} // namespace orvex::pricedata::detail
