#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

namespace orvex::pricedata {

// What a column of a price file holds. In the order of the names, which is the order in which
// a layout lists its roles.
enum class Column : std::uint8_t {
    ask,
    bid,
    close,
    date,
    datetime,
    high,
    last,
    low,
    open,
    symbol,
    time,
    volume
};

inline constexpr std::array<Column, 12> ALL_COLUMNS = {
    Column::ask,  Column::bid, Column::close, Column::date,   Column::datetime, Column::high,
    Column::last, Column::low, Column::open,  Column::symbol, Column::time,     Column::volume,
};

// "ask", "bid", "close", ...: the role's name in the layout listing.
constexpr std::string_view column_name(Column c) {
    constexpr std::array<std::string_view, ALL_COLUMNS.size()> NAMES = {
        "ask",  "bid", "close", "date",   "datetime", "high",
        "last", "low", "open",  "symbol", "time",     "volume",
    };
    return NAMES[static_cast<std::size_t>(c)];
}

// Column roles to zero-based column index; a role may be unmapped.
class ColMap {
public:
    constexpr ColMap() = default;
    constexpr ColMap(std::initializer_list<std::pair<Column, std::size_t>> roles) {
        for (const auto& [role, index] : roles) {
            set(role, index);
        }
    }

    constexpr std::optional<std::size_t> operator[](Column c) const { return at(c); }
    constexpr bool has(Column c) const { return at(c).has_value(); }
    constexpr bool empty() const {
        for (const auto& i : index_) {
            if (i) {
                return false;
            }
        }
        return true;
    }

    // Maps the role, replacing what it had.
    constexpr void set(Column c, std::size_t index) { at(c) = index; }
    // Maps the role unless it is mapped already; whether it was added.
    constexpr bool add(Column c, std::size_t index) {
        if (has(c)) {
            return false;
        }
        set(c, index);
        return true;
    }

    constexpr void erase(Column c) { at(c).reset(); }

    // The roles whose column lies within a table of that many columns.
    constexpr ColMap within(std::size_t columns) const {
        ColMap out;
        for (std::size_t k = 0; k < index_.size(); ++k) {
            if (index_[k] && *index_[k] < columns) {
                out.index_[k] = index_[k];
            }
        }
        return out;
    }

    // One past the highest mapped column: how many leading fields of a row the roles use.
    constexpr std::size_t width() const {
        std::size_t w = 0;
        for (const auto& i : index_) {
            if (i && *i + 1 > w) {
                w = *i + 1;
            }
        }
        return w;
    }

    // Calls fn(role, index) for each mapped role, in the order of ALL_COLUMNS.
    template <class Fn> constexpr void for_each(Fn fn) const {
        for (const Column c : ALL_COLUMNS) {
            if (const auto i = at(c)) {
                fn(c, *i);
            }
        }
    }

    constexpr bool operator==(const ColMap&) const = default;

private:
    constexpr std::optional<std::size_t>& at(Column c) {
        return index_[static_cast<std::size_t>(c)];
    }
    constexpr const std::optional<std::size_t>& at(Column c) const {
        return index_[static_cast<std::size_t>(c)];
    }

    std::array<std::optional<std::size_t>, ALL_COLUMNS.size()> index_{};
};

} // namespace orvex::pricedata
