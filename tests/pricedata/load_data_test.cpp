/*
 * Exercises the path from price files to candles: choosing files by name and period, parsing and
 * merging them, reusing the last load through PriceState, and writing a series back as cache CSV.
 * The tests write small files into a temporary folder, load them and compare candle times as text.
 * Comparing the data pointers of two results tells a reused series from a fresh one. Within a
 * PriceState test the order of loads matters, because each successful load can decide what the
 * next one may reuse.
 */
#include "test_support.h"

#include "pricedata/cache_csv.h"
#include "pricedata/load_data.h"
#include "pricedata/price_state.h"

#include <gtest/gtest.h>

#include <sstream>
#include <system_error>
#include <thread>

namespace orvex::pricedata {
namespace {

using std::chrono::year_month;
using std::chrono::year_month_day;
using testing::times;
using testing::ymd;
using Strings = std::vector<std::string>;

// Rows keep the order and the repeats of the given stamps, so a test can hand the loader unsorted
// or duplicate times. Prices are the same in each row, which leaves the times as the only thing to
// compare.
std::string candles(const Strings& stamps) {
    std::string out(CACHE_CSV_HEADER);
    out += '\n';
    for (const auto& t : stamps) {
        out += t + ",2650,2651,2649,2650.5,1\n";
    }
    return out;
}

// Only PriceDataError is turned into text; another exception type passes through and fails the
// calling test. The fixed text for a normal return makes a missing exception show up as a plain
// mismatch.
std::string failure_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const PriceDataError& e) {
        return e.what();
    }
    return "no failure";
}

TEST(DateRangeFromFilename, YearMonthThenEightDigits) {
    // Separators may be an underscore, a hyphen or nothing, and the day digits of 20240115 are
    // dropped. A year of 1989 gives no month at all, just like a name without digits.
    const std::pair<const char*, std::optional<year_month>> cases[] = {
        {"XAUUSD_2024_01.csv", year_month{std::chrono::year{2024}, std::chrono::January}},
        {"ticks_20240115.csv", year_month{std::chrono::year{2024}, std::chrono::January}},
        {"gold-2023-12.txt", year_month{std::chrono::year{2023}, std::chrono::December}},
        {"m1_202402.csv", year_month{std::chrono::year{2024}, std::chrono::February}},
        {"xauusd_m1.csv", std::nullopt},
        {"gold_1989_05.csv", std::nullopt},
        // the first place fails its range and no later place is tried; no eight digits follow
        {"gold_2024_13_2024_01.csv", std::nullopt},
        {"gold_2024_13_20240301.csv", year_month{std::chrono::year{2024}, std::chrono::March}},
    };
    for (const auto& [name, want] : cases) {
        EXPECT_EQ(_date_range_from_filename(name), want) << name;
    }
}

TEST(FileRelevant, WholeMonthAgainstThePeriod) {
    struct Case {
        const char* name;
        std::optional<year_month_day> from, to;
        bool want;
    };
    // A month counts when any of its days touches the period, both ends included. With a start of
    // 29 February 2024, the last day of that leap month, the February file is still read; with 1
    // March it is not. An end of 1 February is likewise enough. An empty bound leaves that side
    // open, and a name without a month is relevant to any period.
    const Case cases[] = {
        {"XAUUSD_2023_12.csv", ymd(2024, 1, 10), ymd(2024, 1, 20), false},
        {"XAUUSD_2024_01.csv", ymd(2024, 1, 10), ymd(2024, 1, 20), true},
        {"XAUUSD_2024_02.csv", ymd(2024, 1, 10), ymd(2024, 1, 20), false},
        {"XAUUSD_2024_02.csv", ymd(2024, 2, 29), {}, true},
        {"XAUUSD_2024_02.csv", ymd(2024, 3, 1), {}, false},
        {"XAUUSD_2024_02.csv", {}, ymd(2024, 2, 1), true},
        {"XAUUSD_2024_02.csv", {}, {}, true},
        {"xauusd_m1.csv", ymd(2030, 1, 1), ymd(2030, 1, 2), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_file_relevant(c.name, c.from, c.to), c.want) << c.name;
    }
    // The extension is matched without regard to case.
    for (const auto* name : {"a.CSV", "b.Txt", "c.csv"}) {
        EXPECT_TRUE(is_price_file_name(name)) << name;
    }
    // Only the last extension counts, so data.csv.bak is refused, and a bare "csv" without a dot
    // has none.
    for (const auto* name : {"data.csv.bak", "notes.md", "csv"}) {
        EXPECT_FALSE(is_price_file_name(name)) << name;
    }
}

TEST(LoadData, ReadsTheRelevantFilesOfAFolderSortedAndUnique) {
    testing::TempDir dir;
    dir.write("XAUUSD_2023_12.csv", candles({"2023-12-31 23:59:00"}));
    // The later candle comes first here, so the sorted result can't come from file order alone.
    dir.write("XAUUSD_2024_01.csv", candles({"2024-01-15 10:01:00", "2024-01-15 10:00:00"}));
    // Shares 10:00:00 with the January file: of the four rows read, three remain. The name has no
    // month, so the period can't rule this file out.
    dir.write("Extra.TXT", candles({"2024-01-15 10:00:00", "2024-01-16 00:00:00"}));
    dir.write("notes.md", "not a price file");
    // The December file is passed over by its month and notes.md by its extension, so neither
    // appears in the list of files.
    const auto r = load_data(dir.path(), ymd(2024, 1, 10), ymd(2024, 1, 20), 0.0);
    EXPECT_EQ(r.files, (Strings{"Extra.TXT", "XAUUSD_2024_01.csv"}));
    EXPECT_EQ(times(*r.data),
              (Strings{"2024-01-15 10:00:00", "2024-01-15 10:01:00", "2024-01-16 00:00:00"}));
    EXPECT_EQ(r.tz_offset, 0.0);

    // a single file: its base name, rows in time order, and the empty series outside the period
    const auto one = load_data(dir.path() / "XAUUSD_2024_01.csv", {}, {}, 0.0);
    EXPECT_EQ(one.files, Strings{"XAUUSD_2024_01.csv"});
    EXPECT_EQ(times(*one.data), (Strings{"2024-01-15 10:00:00", "2024-01-15 10:01:00"}));
    // A start after both rows gives a series object with no candles rather than a PriceDataError,
    // unlike the folder loads in the next test.
    const auto outside = load_data(dir.path() / "XAUUSD_2024_01.csv", ymd(2025, 1, 1), {}, 0.0);
    EXPECT_TRUE(outside.data->empty());
}

TEST(LoadData, FailureTexts) {
    testing::TempDir dir;
    // A folder without price files has its own message, separate from the one for files that gave
    // no rows.
    EXPECT_EQ(failure_text([&] { load_data(dir.path(), {}, {}); }),
              "No CSV/TXT files found in folder: " + dir.path().string());
    dir.write("XAUUSD_2023_12.csv", candles({"2023-12-31 23:59:00"}));
    // A price file exists now, but its month lies before the start, so nothing is read and the
    // list in the message is empty.
    EXPECT_EQ(failure_text([&] { load_data(dir.path(), ymd(2024, 1, 1), {}); }),
              "No valid rows parsed from downloaded file(s): []. Check the CSV content/header.");
    // Lacks the open, high and low columns, so its row doesn't count as valid. The apostrophe in
    // the name makes the message switch to double quotes for this entry, while z.txt keeps single
    // ones.
    dir.write("it's.csv", "datetime,close\n2024-01-02 10:00:00,25\n");
    dir.write("z.txt", "");
    EXPECT_EQ(failure_text([&] { load_data(dir.path(), ymd(2024, 1, 1), {}); }),
              "No valid rows parsed from downloaded file(s): [\"it's.csv\", 'z.txt']. Check the "
              "CSV content/header.");
    // A path that doesn't exist surfaces as the file system's own error type, so callers that
    // catch only PriceDataError won't see it.
    EXPECT_THROW(load_data(dir.path() / "missing.csv", {}, {}), std::system_error);
}

TEST(PriceState, AnswersOnlyAnUnchangedRequestFromMemory) {
    PriceState state;
    testing::TempDir dir;
    const auto file = dir.write("xauusd_m1.csv", candles({"2024-01-02 10:00:00"}));
    const auto first = state.load(dir.path(), ymd(2024, 1, 1), {}, 0.0);
    // The fingerprint is computed anew from the same four arguments; it matches as long as neither
    // they nor the files have changed.
    EXPECT_TRUE(state.holds(_get_fingerprint(dir.path(), ymd(2024, 1, 1), {}, 0.0)));
    // Equal pointers mean the very same series object came back, which a second read of the file
    // could not give.
    EXPECT_EQ(state.load(dir.path(), ymd(2024, 1, 1), {}, 0.0).data, first.data);
    const auto hit = state.load(dir.path(), ymd(2024, 1, 1), {}, 0.0);
    EXPECT_EQ(hit.files, first.files);

    // each changed argument reads afresh
    EXPECT_NE(state.load(dir.path(), ymd(2024, 1, 1), {}, 1.0).data, first.data);
    // Compared with the series of offset 0.0 from the start of the test, not with the load just
    // before this one.
    const auto other_date = state.load(dir.path(), ymd(2024, 1, 2), {}, 1.0);
    EXPECT_NE(other_date.data, first.data);
    // Appending an empty name adds a trailing separator: the same folder on disk, but a different
    // path text, and that counts as another request.
    EXPECT_NE(state.load(dir.path() / "", ymd(2024, 1, 2), {}, 1.0).data, other_date.data);

    // rewriting a file of the folder reads afresh, even with the same size
    const auto before = state.load(dir.path(), {}, {}, 0.0);
    // The new stamp is as long as the old one, so the size stays equal and only the write time can
    // reveal the change. The pause makes sure that time moves on.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    dir.write("xauusd_m1.csv", candles({"2024-01-02 10:05:00"}));
    EXPECT_FALSE(state.holds(_get_fingerprint(dir.path(), {}, {}, 0.0)));
    const auto after = state.load(dir.path(), {}, {}, 0.0);
    EXPECT_EQ(times(*after.data), Strings{"2024-01-02 10:05:00"});

    // a failed load leaves the cache as it was
    EXPECT_THROW(state.load(file.parent_path() / "gone", {}, {}, 0.0), std::system_error);
    EXPECT_TRUE(state.holds(_get_fingerprint(dir.path(), {}, {}, 0.0)));
}

TEST(PriceState, ALaterStartCutsTheLastSeriesWhenTheSameFilesWouldBeRead) {
    PriceState state;
    testing::TempDir dir;
    const auto file =
        dir.write("xauusd_m1.csv", candles({"2024-01-02 10:00:00", "2024-01-03 10:00:00",
                                            "2024-01-04 10:00:00", "2024-01-04 23:59:00"}));
    const auto whole = state.load(dir.path(), {}, {}, 0.0);
    // No candle before the start: the very same series, so its arrays are built once.
    EXPECT_EQ(state.load(dir.path(), ymd(2024, 1, 1), {}, 0.0).data, whole.data);

    // The file rewritten behind the fingerprint's back: a cut shows the candles held before.
    const auto stamp = std::filesystem::last_write_time(file);
    // Only the fourth candle differs: memory holds 2024-01-04 23:59, the disk now 2024-01-05
    // 00:00. The last time of a result therefore shows where it came from.
    dir.write("xauusd_m1.csv", candles({"2024-01-02 10:00:00", "2024-01-03 10:00:00",
                                        "2024-01-04 10:00:00", "2024-01-05 00:00:00"}));
    std::filesystem::last_write_time(file, stamp);
    // A start on the 3rd drops one candle and a start on the 4th drops two, so each result is a
    // new series, yet both still end with the candle known only to memory.
    for (const int day : {3, 4}) {
        const auto cut = state.load(dir.path(), ymd(2024, 1, static_cast<unsigned>(day)), {}, 0.0);
        EXPECT_NE(cut.data, whole.data);
        EXPECT_EQ(cut.files, Strings{"xauusd_m1.csv"});
        EXPECT_EQ(times(*cut.data).back(), "2024-01-04 23:59:00") << day;
        EXPECT_EQ(times(*cut.data).front(),
                  day == 3 ? "2024-01-03 10:00:00" : "2024-01-04 10:00:00");
    }
    // A start after the last candle, an earlier start and another end read afresh.
    EXPECT_EQ(times(*state.load(dir.path(), ymd(2024, 1, 5), {}, 0.0).data),
              Strings{"2024-01-05 00:00:00"});
    // Four candles are expected because an earlier start needs rows that the previous, shorter
    // result no longer has.
    EXPECT_EQ(state.load(dir.path(), ymd(2024, 1, 2), {}, 0.0).data->size(), 4u);
    // The end date covers its whole day: 10:00 on the 4th stays, midnight of the 5th falls out.
    EXPECT_EQ(times(*state.load(dir.path(), ymd(2024, 1, 3), ymd(2024, 1, 4), 0.0).data).back(),
              "2024-01-04 10:00:00");
}

TEST(PriceState, AFileTheLaterStartPassesOverIsNotCutFromMemory) {
    PriceState state;
    testing::TempDir dir;
    // Named after January, holding a February candle: the February period does not read it.
    dir.write("XAUUSD_2024_01.csv", candles({"2024-01-30 10:00:00", "2024-02-02 09:00:00"}));
    dir.write("XAUUSD_2024_02.csv", candles({"2024-02-02 10:00:00"}));
    // Without a period both files are read, which puts the February candle of the January file
    // into memory.
    EXPECT_EQ(state.load(dir.path(), {}, {}, 0.0).data->size(), 3u);
    // Cutting the held series would give 09:00 and 10:00 on 2 February. A real read skips the
    // January file by its name and gives 10:00 alone, so a cut is allowed only when the later
    // start selects the same files.
    const auto february = state.load(dir.path(), ymd(2024, 2, 1), {}, 0.0);
    // Loads directly, without any cache, as the reference for both files and candles.
    const auto expected = load_data(dir.path(), ymd(2024, 2, 1), {}, 0.0);
    EXPECT_EQ(february.files, expected.files);
    EXPECT_EQ(times(*february.data), times(*expected.data));
    EXPECT_EQ(times(*february.data), Strings{"2024-02-02 10:00:00"});
}

TEST(GetFingerprint, FolderSumsItsPriceFiles) {
    testing::TempDir dir;
    dir.write("a.csv", "12345");
    dir.write("b.TXT", "123");
    dir.write("c.bak", "1234567");
    const auto fp = _get_fingerprint(dir.path(), {}, ymd(2024, 1, 1), -5.0);
    // 5 bytes of a.csv plus 3 of b.TXT; the 7 bytes of c.bak don't count.
    EXPECT_EQ(fp.size, 8u);
    EXPECT_NE(fp.mtime, 0);
    EXPECT_EQ(fp.date_to, ymd(2024, 1, 1));
    // A missing path gives zeros instead of an exception, so a fingerprint can be taken before it
    // is known whether the load will succeed.
    const auto missing = _get_fingerprint(dir.path() / "none", {}, {}, 0.0);
    EXPECT_EQ(missing.size, 0u);
    EXPECT_EQ(missing.mtime, 0);
    testing::TempDir empty;
    EXPECT_EQ(_get_fingerprint(empty.path(), {}, {}).size, 0u);
}

TEST(CacheCsv, WritesWhatTheReaderReadsBack) {
    using namespace std::chrono;
    engine::CandleSeries::Columns c;
    const auto t0 = sys_days{ymd(2024, 3, 1)};
    // The second candle lies 25 hours after midnight and so falls on the next day, which exercises
    // the date part of the stamp.
    c.time = {t0 + minutes{1}, t0 + hours{25}};
    // The columns are compared without tolerance further down, so the writer must print enough
    // digits for the reader to arrive at the same double, also for a computed sum like this one.
    c.open = {2040.1, 0.1 + 0.2 + 2040};
    c.high = {2041.0, 2042.0};
    c.low = {2039.95, 2040.0};
    c.close = {2040.5, 2041.123456789};
    c.volume = {12, 0.0411};
    std::ostringstream out;
    write_cache_csv(out, engine::CandleSeries(c));
    // The header is 35 characters long with its newline at index 35, so a search from 37 finds the
    // end of the first data row.
    EXPECT_EQ(
        out.str().substr(0, out.str().find('\n', 37) + 1),
        "datetime,open,high,low,close,volume\n2024-03-01 00:01:00,2040.1,2041,2039.95,2040.5,12\n");
    // A fraction is printed with six digits, and only when there is one: the whole-second stamp
    // above has none.
    EXPECT_EQ(format_timestamp(c.time[1] + microseconds{250}), "2024-03-02 01:00:00.000250");

    testing::TempDir dir;
    const auto p = dir.write("xauusd_m1.csv", out.str());
    const auto back = load_data(p, {}, {}, 0.0).data;
    EXPECT_EQ(back->time(), c.time);
    EXPECT_EQ(back->open(), c.open);
    EXPECT_EQ(back->close(), c.close);
    EXPECT_EQ(back->volume(), c.volume);
}

} // namespace
} // namespace orvex::pricedata
