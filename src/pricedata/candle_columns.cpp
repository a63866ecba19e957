/*
 * Operations on candle rows stored as one vector per column, where position i of every column
 * belongs to the same candle. Each change goes through for_each_column, so the columns stay
 * aligned.
 */
#include "pricedata/candle_columns.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <sys/mman.h>
#include <type_traits>

namespace orvex::pricedata::detail {

void advise_huge_pages(const void* data, std::size_t bytes) {
    constexpr std::uintptr_t HUGE_PAGE = 2u << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Rounds the start up and the end down, leaving only whole 2 MiB pages inside the buffer: 6
    // MiB starting at 3 MiB gives the range from 4 to 8 MiB. The call is a hint, so its result is
    // ignored.
    const std::uintptr_t first = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t last = (begin + bytes) & ~(HUGE_PAGE - 1);
    if (last > first) {
        // Offset from data rather than made from the number, so the pointer stays one into the
        // mapping; madvise only reads its range.
        char* const from = const_cast<char*>(static_cast<const char*>(data)) + (first - begin);
        ::madvise(from, last - first, MADV_HUGEPAGE);
    }
}

void reserve_columns(Columns& c, std::size_t n) {
    for_each_column([n](auto& column) { reserve_huge(column, n); }, c);
}

void truncate_columns(Columns& c, std::size_t n) {
    // Without the min, an n above the size would append zeroed rows.
    for_each_column([n](auto& column) { column.resize(std::min(n, column.size())); }, c);
}

void append_columns(Columns& to, Columns from) {
    for_each_column(
        [](auto& a, auto& b) {
            // Swapping with an empty vector releases the memory, which clear() would keep.
            a.insert(a.end(), b.begin(), b.end());
            std::decay_t<decltype(b)>().swap(b);
        },
        to, from);
}

Columns select_rows(const Columns& c, const std::vector<std::size_t>& rows) {
    Columns out;
    for_each_column(
        [&rows](auto& to, const auto& from) {
            to.reserve(rows.size());
            for (const std::size_t i : rows) {
                // Unchecked access: every position must be below the column's size.
                to.push_back(from[i]);
            }
        },
        out, c);
    return out;
}

Columns sorted_by_time(Columns c) {
    const auto& t = c.time;
    // Looks for a neighbouring pair that does not strictly increase, so equal times also lead to
    // the sorting below.
    if (std::adjacent_find(t.begin(), t.end(), [](auto a, auto b) { return !(a < b); }) ==
        t.end()) {
        return c;
    }
    std::vector<std::size_t> order(t.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stability keeps equal times in their input order, so unique leaves the earliest row: times
    // 5, 3, 5 give the order 1, 0, 2 and then 1, 0.
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return t[a] < t[b]; });
    order.erase(
        std::unique(order.begin(), order.end(), [&](auto a, auto b) { return t[a] == t[b]; }),
        order.end());
    return select_rows(c, order);
}

} // namespace orvex::pricedata::detail
