#pragma once

#include "pricedata/csv/csv_layout.h"
#include "pricedata/csv/ext_times.h"
#include "pricedata/csv/number_style.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::pricedata::detail {

// How one price file is read: the layout detection settles, and what the reader does beyond
// it for the layouts that the tables' reading gives as empty or gets wrong. A plan that is not
// extended reads the file exactly as the tables' reader does.
struct ReadPlan {
    CsvLayout layout;
    std::size_t header_lines = 0; // lines before the data
    bool extended = false;        // any of the five below, or a map or header the tables miss
    NumberStyle numbers = NumberStyle::plain;
    bool volume_suffixes = false; // volumes such as "291.39K"
    bool ext_times = false;       // the times are read by ExtTimes
    DateOrder order = DateOrder::tables;
    bool ticks = false;           // 1-minute bid candles are built from the rows
    bool tick_volume_sum = false; // their volume the ticks' summed volume, else their count
    // The general parser reads the times with an offset of their own.
    bool own_offsets = false;
    bool newest_first = false;
    // The time column is the fixed map's first: neither the header nor the values named one.
    bool time_guessed = false;
    // The time field of a header line: a row that repeats it is no unreadable line.
    std::string header_time;
    std::string first_line;
    std::vector<std::string> notes; // what was decided for the file, one line each
};

// The plan for the bytes of a file (UTF-8 or Latin-1); nothing when its first 80 lines are blank.
std::optional<ReadPlan> plan_read(std::string_view bytes);

} // namespace orvex::pricedata::detail
