/*
 * Turns one byte range of a price table into candle columns, a chunk of rows at a time. Each round
 * of read() either hands the bytes to read_cache_rows, which fills out itself, or tokenizes rows,
 * converts their times, applies the cut and passes the rest to convert_rows. The rows, times_ and
 * row_begins_ run in parallel, row i starting at rows[i * width_], so a step that moves or drops a
 * row must do so in all three. The time mode is settled on the first tokenized chunk that has rows
 * and handed back, so that later calls can go on with it.
 */
#include "pricedata/csv/range_reader.h"

#include "pricedata/candle_columns.h"
#include "pricedata/csv/cache_rows.h"
#include "pricedata/csv/tokenizer.h"
#include "signal/utf8.h"

#include <algorithm>

namespace orvex::pricedata::detail {

namespace {

// With chunks of 4096 rows of 50 bytes, about 200 KB each, a release comes every 21 chunks or so.
constexpr std::size_t RELEASE_BYTES = 4u << 20;

} // namespace

// A ReadFailure leaves the rows and counts of earlier chunks in out and stats. A caller that reads
// again has to undo them first, as read_on_two_threads does for its blocks.
std::size_t RangeReader::read(std::size_t begin, std::size_t end, std::size_t chunk_rows,
                              std::optional<std::int64_t> cut_us, std::size_t max_chunks,
                              const std::vector<std::string_view>* first_row, TimeMode& mode,
                              bool& mode_chosen, Columns& out) {
    Tokenizer tok(bytes_, begin, end, sep_, width_);
    std::vector<std::string_view> rows;
    reserve_huge(rows, (chunk_rows + 1) * width_);
    rows.resize(std::min(rows.capacity(), width_ * 64));
    reserve_huge(times_, chunk_rows + 1);
    // Grown with the rows: most reads hold few rows a chunk, and fresh pages cost a fault each.
    row_begins_.resize(rows.size() / width_ + 1);
    // Pages read are released in batches: each release interrupts the other reading thread.
    std::size_t released = begin;
    auto release_read = [&](bool all) {
        if (mapped_ != nullptr && (all || tok.pos() - released >= RELEASE_BYTES)) {
            mapped_->release(released, tok.pos());
            released = tok.pos();
        }
    };
    // Without a cut, rows as the cache file writes them skip the tokenizer.
    const bool cache_shape = !cut_us && conv_.cache_columns() && columns_ == 6 && sep_ != '.';
    for (std::size_t chunk = 0; chunk < max_chunks; ++chunk) {
        // The fast path needs a settled time mode, and a given first row has to go through the
        // tokenized chunk, which puts it in front.
        if (cache_shape && mode_chosen && (first_row == nullptr || chunk > 0)) {
            const std::size_t from = tok.pos();
            const std::size_t to = read_cache_rows(bytes_, from, end, sep_, chunk_rows, conv_, mode,
                                                   day_cache_, out, stats);
            tok.seek(to);
            release_read(false);
            if (to == end) {
                break;
            }
            // Without progress the tokenizer takes over for one chunk, which moves the reading
            // past the row that stopped the fast path; the next round tries the fast path again.
            if (to > from) {
                continue;
            }
        }
        const std::size_t chunk_begin = tok.pos();
        tok.clear_arena();
        std::size_t n = 0;
        if (first_row != nullptr && chunk == 0) {
            std::copy(first_row->begin(), first_row->end(), rows.begin());
            row_begins_[0] = enc_ == Encoding::utf8 ? bom_length(bytes_) : 0;
            n = 1;
        }
        Tokenizer::Status status = Tokenizer::Status::row;
        while (n < chunk_rows) {
            // Doubles from 64 rows, so a full chunk of 4096 takes six steps, all within the room
            // reserved above.
            if ((n + 1) * width_ > rows.size()) {
                rows.resize(std::min(rows.size() * 2, rows.capacity()));
                row_begins_.resize(rows.size() / width_ + 1);
            }
            std::size_t fields = 0;
            status = tok.next(&rows[n * width_], fields);
            if (status != Tokenizer::Status::row) {
                break;
            }
            row_begins_[n] = tok.row_begin();
            // A row with too many fields leaves n as it is, so the next row overwrites its slot.
            if (fields <= columns_) {
                ++n;
            } else {
                stats.unreadable_at(tok.row_begin());
            }
        }
        saw_quote = saw_quote || tok.saw_quote();
        if (status == Tokenizer::Status::error) {
            throw ReadFailure{"a quoted field is never closed", tok.row_begin()};
        }
        // Checked before the conversion, so that no row of a chunk with bad bytes reaches out.
        if (enc_ == Encoding::utf8 &&
            !signal::valid_utf8(bytes_.substr(chunk_begin, tok.pos() - chunk_begin))) {
            throw ReadFailure{"bytes that are not UTF-8 text", chunk_begin};
        }
        bool stop = status == Tokenizer::Status::end;
        const bool choosing = !mode_chosen;
        // A chunk without rows leaves the choice to the next one.
        if (n > 0 && choosing) {
            mode = conv_.choose(rows.data(), n, width_);
            mode_chosen = true;
        }
        times_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            times_[i] = conv_.time_of(&rows[i * width_], mode, &day_cache_);
        }
        if (cut_us && n > 0) {
            const std::size_t kept = apply_cut(rows, n, *cut_us, mode, stop);
            // The format is chosen from the first rows that survive the cut.
            if (choosing && kept < n) {
                mode = conv_.choose(rows.data(), kept, width_);
                // The times still come from the format chosen with the dropped rows, so the kept
                // ones are read anew.
                for (std::size_t i = 0; i < kept; ++i) {
                    times_[i] = conv_.time_of(&rows[i * width_], mode);
                }
            }
            n = kept;
        }
        convert_rows(rows, n, out);
        release_read(false);
        if (stop) {
            break;
        }
    }
    release_read(true);
    // After a cut this lies behind the whole chunk, not behind the last row kept.
    return tok.pos();
}

void RangeReader::convert_rows(const std::vector<std::string_view>& rows, std::size_t n,
                               Columns& out) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view* row = &rows[i * width_];
        RowFate fate = RowFate::unreadable;
        if (ticks_) {
            const Converter::Tick tick = conv_.tick_of(row, times_[i]);
            // The candle builder has the last word on a tick's fate, and holds the minute in
            // progress until finish().
            fate = tick.fate == RowFate::kept
                       ? ticks_->add(tick.utc_us, tick.price, tick.volume, out)
                       : tick.fate;
        } else {
            fate = conv_.convert(row, times_[i], out);
        }
        if (fate == RowFate::unreadable) {
            // Without a header time there is nothing to compare with, so a row with a blank time
            // still counts as unreadable.
            if (header_time_.empty() || conv_.time_field(row) != header_time_) {
                stats.unreadable_at(row_begins_[i]);
            }
        } else if (fate != RowFate::kept) {
            stats.count(fate);
        }
    }
}

// The time of row i as the general parser reads it. The general parser reads the texts of
// the table formats as they do, so a time the chosen format gave stands for its reading.
std::optional<LocalDateTime> RangeReader::general_time(const std::vector<std::string_view>& rows,
                                                       std::size_t i, const TimeMode& mode) const {
    if (times_[i] || !mode.format || conv_.ext_times()) {
        return times_[i];
    }
    return conv_.time_of(&rows[i * width_], TimeMode{});
}

// When the chunk's last readable time lies after the cut, keeps the rows (and their times)
// whose time is readable and not after it, and ends the reading.
std::size_t RangeReader::apply_cut(std::vector<std::string_view>& rows, std::size_t n,
                                   std::int64_t cut_us, const TimeMode& mode, bool& stop) {
    std::optional<LocalDateTime> last;
    // Rows at the end without a readable time are passed over, so a broken last line does not hide
    // that the chunk has gone past the cut.
    for (std::size_t i = n; i-- > 0 && !last;) {
        last = general_time(rows, i, mode);
    }
    // Only the last readable time is compared, which relies on times that ascend. A chunk kept
    // whole keeps its unreadable rows too, for convert_rows to count.
    if (!last || last->time_since_epoch().count() <= cut_us) {
        return n;
    }
    stop = true;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto t = general_time(rows, i, mode);
        if (t && t->time_since_epoch().count() <= cut_us) {
            // Packs the kept rows to the front. With the times 10:00, unreadable, 10:02 and 10:05
            // and a cut at 10:02, rows 0 and 2 become rows 0 and 1, and 2 is returned; the
            // unreadable row goes uncounted.
            std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(i * width_), width_,
                        rows.begin() + static_cast<std::ptrdiff_t>(kept * width_));
            times_[kept] = times_[i];
            row_begins_[kept] = row_begins_[i];
            ++kept;
        }
    }
    return kept;
}

} // namespace orvex::pricedata::detail
