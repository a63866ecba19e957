// Price-file layout detection and the reader, on a file of any bytes: without a period, and
// again with one (which makes the reader skip ahead) and a time-zone offset.
#include "temp_input.h"

#include "pricedata/csv/csv_layout.h"
#include "pricedata/csv/csv_reader.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace std::chrono;
    const auto path = orvex::fuzz::write_input("prices.csv", data, size);
    if (!orvex::pricedata::detect_csv_layout(path)) {
        return 0;
    }
    (void)orvex::pricedata::_read_single_csv(path, std::nullopt, std::nullopt);
    (void)orvex::pricedata::_read_single_csv(path, 2024y / January / 2, 2024y / January / 3, 2.5);
    return 0;
}
