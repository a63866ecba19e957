/*
 * Reads a quoted field for next, as a view of the input where its text is contiguous, otherwise
 * built in arena_ and valid until clear_arena.
 */
#include "pricedata/csv/tokenizer.h"

#include <cstring>

namespace orvex::pricedata::detail {

bool Tokenizer::quoted(std::string_view& value) {
    saw_quote_ = true;
    ++pos_;
    std::string* copy = nullptr;
    std::size_t start = pos_;
    for (;;) {
        const void* q = std::memchr(data_ + pos_, '"', end_ - pos_);
        if (q == nullptr) {
            return false;
        }
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(q) - data_);
        if (at + 1 < end_ && data_[at + 1] == '"') {
            // Growing a deque at its end leaves earlier strings in place, so views already handed
            // out stay valid.
            if (copy == nullptr) {
                copy = &arena_.emplace_back();
            }
            // Keeps the first quote of the pair and skips the second: a""b becomes a"b.
            copy->append(data_ + start, at + 1 - start);
            pos_ = start = at + 2;
            continue;
        }
        pos_ = at + 1;
        const std::size_t tail = pos_;
        // Quotes in this tail are ordinary characters: "ab"c"d gives abc"d.
        while (pos_ < end_ && data_[pos_] != sep_ && data_[pos_] != '\n' && data_[pos_] != '\r') {
            ++pos_;
        }
        if (copy == nullptr && tail == pos_) {
            value = {data_ + start, at - start};
            return true;
        }
        if (copy == nullptr) {
            copy = &arena_.emplace_back();
        }
        copy->append(data_ + start, at - start).append(data_ + tail, pos_ - tail);
        value = *copy;
        return true;
    }
}

} // namespace orvex::pricedata::detail
