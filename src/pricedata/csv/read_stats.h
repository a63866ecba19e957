#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

namespace orvex::pricedata::detail {

// What became of a row of a price file.
enum class RowFate : std::size_t { kept, unreadable, out_of_band, out_of_period };

// The rows of a read by their fate, and where the first unreadable one begins. The rows kept are
// not counted: the candles say how many they are.
struct ReadStats {
    std::array<std::size_t, 4> rows{};
    std::optional<std::size_t> first_unreadable; // byte offset of its line

    std::size_t operator[](RowFate fate) const { return rows[static_cast<std::size_t>(fate)]; }
    void count(RowFate fate) { ++rows[static_cast<std::size_t>(fate)]; }
    void unreadable_at(std::size_t offset) {
        count(RowFate::unreadable);
        if (!first_unreadable || offset < *first_unreadable) {
            first_unreadable = offset;
        }
    }
    void merge(const ReadStats& other) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i] += other.rows[i];
        }
        if (other.first_unreadable) {
            const std::size_t at = *other.first_unreadable;
            first_unreadable = first_unreadable ? std::min(*first_unreadable, at) : at;
        }
    }
};

} // namespace orvex::pricedata::detail
