#include "pricedata/csv/split_read.h"

#include "pricedata/candle_columns.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace orvex::pricedata::detail {

namespace {

// Small enough that a block's columns stay in cache until they are appended, large enough that
// handing blocks over costs nothing.
constexpr std::size_t BLOCK_BYTES = 1u << 20;
constexpr std::size_t MAX_AHEAD = 8; // blocks read but not yet appended, at most

// The blocks of [begin, end), each ending after a line feed, and the columns read from them.
// Rows join out in block order; finished blocks wait in done until they can.
class Blocks {
public:
    Blocks(std::string_view bytes, std::size_t begin, Columns& out)
        : bytes_(bytes), begin_(begin),
          count_((bytes.size() - begin + BLOCK_BYTES - 1) / BLOCK_BYTES), out_(out) {}

    // Reads blocks with reader until there are none left or reading has to stop. Never throws:
    // a failure stops both threads and is kept for the caller.
    void work(RangeReader& reader, TimeMode mode) noexcept {
        try {
            read_blocks(reader, mode);
        } catch (const ReadFailure&) {
            const std::lock_guard lock(mutex_);
            stop_ = again_ = true;
            moved_.notify_all();
        } catch (...) {
            const std::lock_guard lock(mutex_);
            stop_ = true;
            moved_.notify_all();
            error_ = std::current_exception();
        }
    }

    // A failure or a quote (which can make a line break part of a field) in any block: the
    // blocks' rows are not what one reader would give.
    bool read_again() const { return again_; }
    std::exception_ptr error() const { return error_; }

private:
    void read_blocks(RangeReader& reader, TimeMode mode) {
        bool chosen = true;
        const std::size_t no_limit = std::numeric_limits<std::size_t>::max();
        for (;;) {
            std::size_t block = 0;
            Columns cols;
            {
                std::unique_lock lock(mutex_);
                // A thread that another keeps waiting (the machine is busy) reads no further
                // ahead: the blocks waiting to be appended would hold their rows twice.
                moved_.wait(
                    lock, [&] { return stop_ || next_ == count_ || next_ - joined_ < MAX_AHEAD; });
                if (stop_ || next_ == count_) {
                    return;
                }
                block = next_++;
                if (!spare_.empty()) {
                    cols = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            reader.saw_quote = false;
            reader.read(bound(block), bound(block + 1), FAST_CHUNK_ROWS, std::nullopt, no_limit,
                        nullptr, mode, chosen, cols);
            std::unique_lock lock(mutex_);
            if (reader.saw_quote) {
                stop_ = again_ = true;
                moved_.notify_all();
                return;
            }
            done_.emplace(block, std::move(cols));
            if (joining_) {
                continue; // the other thread appends it in turn
            }
            // Appends the blocks that are next in order, without holding the lock while copying
            // (filling new pages of out is slow), so that the other thread can hand in blocks.
            joining_ = true;
            for (auto it = done_.find(joined_); it != done_.end(); it = done_.find(joined_)) {
                Columns next = std::move(it->second);
                done_.erase(it);
                lock.unlock();
                for_each_column(
                    [](auto& to, auto& from) {
                        to.insert(to.end(), from.begin(), from.end());
                        from.clear();
                    },
                    out_, next);
                lock.lock();
                spare_.push_back(std::move(next));
                ++joined_;
                moved_.notify_all();
            }
            joining_ = false;
        }
    }

    // Where block i begins: after the first line feed at or after its share of the bytes.
    std::size_t bound(std::size_t i) const {
        if (i == 0) {
            return begin_;
        }
        if (i >= count_) {
            return bytes_.size();
        }
        const std::size_t lf = bytes_.find('\n', begin_ + i * BLOCK_BYTES);
        return lf == std::string_view::npos ? bytes_.size() : lf + 1;
    }

    std::string_view bytes_;
    std::size_t begin_;
    std::size_t count_;
    Columns& out_;
    std::mutex mutex_;
    std::condition_variable moved_; // joined_ moved on, or reading stops
    std::size_t next_ = 0;          // the next block to read
    std::size_t joined_ = 0;        // blocks whose rows are in out_
    bool joining_ = false;          // a thread is appending blocks to out_
    std::map<std::size_t, Columns> done_;
    std::vector<Columns> spare_; // emptied columns, with their room kept
    bool stop_ = false;
    bool again_ = false;
    std::exception_ptr error_;
};

} // namespace

void read_on_two_threads(RangeReader& reader, std::size_t begin,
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
        // No row yet to choose the time format from: the threads could not share it.
        reader.read(split_from, bytes.size(), FAST_CHUNK_ROWS, no_cut, no_limit, nullptr, mode,
                    mode_chosen, out);
        return;
    }
    const std::size_t bytes_per_row =
        out.time.empty() ? 64 : std::max<std::size_t>(16, (split_from - begin) / out.time.size());
    reserve_columns(out,
                    out.time.size() + (bytes.size() - split_from) / bytes_per_row * 21 / 20 + 16);
    const std::size_t out_start = out.time.size();
    const ReadStats first_chunk = reader.stats;
    Blocks blocks(bytes, split_from, out);
    RangeReader other = reader.fresh();
    {
        std::jthread worker([&] { blocks.work(other, mode); });
        blocks.work(reader, mode);
    }
    reader.stats.merge(other.stats);
    if (blocks.error()) {
        std::rethrow_exception(blocks.error());
    }
    if (blocks.read_again()) {
        truncate_columns(out, out_start);
        reader.stats = first_chunk;
        RangeReader again = reader.fresh();
        again.read(split_from, bytes.size(), FAST_CHUNK_ROWS, no_cut, no_limit, nullptr, mode,
                   mode_chosen, out);
        reader.stats.merge(again.stats);
    }
}

} // namespace orvex::pricedata::detail
