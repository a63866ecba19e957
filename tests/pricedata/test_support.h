/*
 * Gives the price data tests their fixture paths, calendar dates, throwaway folders and readable
 * candle times. A test makes a TempDir, puts its input files there with write and hands the
 * returned paths to the code it checks. The folder goes with the object, so the TempDir must
 * outlive each use of those paths.
 */
#pragma once

#include "engine/candle_series.h"
#include "pricedata/cache_csv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace orvex::pricedata::testing {

inline std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(ORVEX_TEST_DATA_DIR) / "pricedata" / name;
}

inline std::chrono::year_month_day ymd(int y, unsigned m, unsigned d) {
    return std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{m},
                                       std::chrono::day{d}};
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("orvex_pricedata_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        auto p = path_ / name;
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before its path is returned. Binary mode keeps line ends as given.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

private:
    std::filesystem::path path_;
};

// The series' times as "YYYY-MM-DD HH:MM:SS" texts.
inline std::vector<std::string> times(const engine::CandleSeries& s) {
    std::vector<std::string> out;
    for (auto t : s.time()) {
        out.push_back(format_timestamp(t));
    }
    return out;
}

} // namespace orvex::pricedata::testing
