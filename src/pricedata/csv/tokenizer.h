#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace orvex::pricedata::detail {

// Splits the bytes into rows of fields: double-quote quoting, line ends LF, CR or CR LF,
// blank lines skipped. Keeps the first `keep` fields of each row and counts the rest. Defined
// in the header so that the row loop inlines into its callers.
class Tokenizer {
public:
    enum class Status { row, end, error };

    Tokenizer(std::string_view bytes, std::size_t begin, std::size_t end, char sep,
              std::size_t keep)
        : data_(bytes.data()), pos_(begin), end_(end), sep_(sep), keep_(keep) {
        special_.fill(false);
        special_[static_cast<unsigned char>(sep)] = true;
        special_['\n'] = special_['\r'] = special_['"'] = true;
    }

    std::size_t pos() const { return pos_; }
    // Where the row last read begins.
    std::size_t row_begin() const { return row_begin_; }

    // Goes on reading from pos, the start of a line.
    void seek(std::size_t pos) { pos_ = pos; }

    bool saw_quote() const { return saw_quote_; }

    void clear_arena() { arena_.clear(); }

    // Reads the next row into dest[0, keep); fields is the row's number of fields.
    Status next(std::string_view* dest, std::size_t& fields) {
        skip_blank_lines();
        if (pos_ >= end_) {
            return Status::end;
        }
        row_begin_ = pos_;
        fields = 0;
        for (;;) {
            // The field goes straight to dest: a local view whose address quoted() takes would
            // live on the stack, and copying it out stalls on store forwarding every field.
            std::string_view* const slot = fields < keep_ ? dest + fields : &discard_;
            if (data_[pos_] == '"') {
                if (!quoted(*slot)) {
                    return Status::error;
                }
            } else {
                const std::size_t start = pos_;
                pos_ = scan(pos_);
                while (pos_ < end_ && data_[pos_] == '"') {
                    saw_quote_ = true; // a quote inside a field is an ordinary character
                    pos_ = scan(pos_ + 1);
                }
                *slot = {data_ + start, pos_ - start};
            }
            ++fields;
            if (pos_ < end_ && data_[pos_] == sep_) {
                ++pos_;
                if (pos_ >= end_) {
                    // A separator at the very end leaves an empty last field.
                    if (fields < keep_) {
                        dest[fields] = {};
                    }
                    ++fields;
                    break;
                }
                continue;
            }
            end_line();
            break;
        }
        for (std::size_t i = fields; i < keep_; ++i) {
            dest[i] = {};
        }
        return Status::row;
    }

private:
    // The first separator, line break or quote at or after pos; end_ when there is none.
    std::size_t scan(std::size_t pos) const {
#ifdef __SSE2__
        const __m128i sep = _mm_set1_epi8(sep_);
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i quote = _mm_set1_epi8('"');
        while (pos + 16 <= end_) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + pos));
            const __m128i hit =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, sep), _mm_cmpeq_epi8(v, lf)),
                             _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, quote)));
            const int mask = _mm_movemask_epi8(hit);
            if (mask != 0) {
                return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
            }
            pos += 16;
        }
#endif
        while (pos < end_ && !special_[static_cast<unsigned char>(data_[pos])]) {
            ++pos;
        }
        return pos;
    }

    void end_line() {
        if (pos_ < end_ && data_[pos_] == '\r') {
            ++pos_;
        }
        if (pos_ < end_ && data_[pos_] == '\n') {
            ++pos_;
        }
    }

    void skip_blank_lines() {
        while (pos_ < end_) {
            std::size_t i = pos_;
            while (i < end_ && (data_[i] == ' ' || (data_[i] == '\t' && sep_ != '\t'))) {
                ++i;
            }
            if (i < end_ && data_[i] != '\n' && data_[i] != '\r') {
                return;
            }
            pos_ = i;
            end_line();
        }
    }

    // A field in double quotes: separators and line breaks inside belong to it, "" is one
    // quote, and text after the closing quote is appended. False when the quote is not closed.
    bool quoted(std::string_view& value);

    const char* data_;
    std::size_t pos_;
    std::size_t row_begin_ = 0;
    std::size_t end_;
    char sep_;
    std::size_t keep_;
    bool saw_quote_ = false;
    std::array<bool, 256> special_{};
    std::string_view discard_;      // where fields beyond keep_ go
    std::deque<std::string> arena_; // fields that had to be unescaped
};

} // namespace orvex::pricedata::detail
