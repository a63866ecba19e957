/*
 * Checks the report's text forms and then its saving, against real files in a temporary folder
 * that each saving test makes for itself. A sample trade goes through request into _save_excel,
 * and the test compares the returned status and path, the names left in the folder and the bytes
 * of the file. Tests of write protection run the save in a child process, because root ignores
 * file permissions. With the writer marked unavailable, the same call must write a CSV file
 * instead.
 */
#include "engine/record_builders.h"
#include "report/csv_fallback.h"
#include "report/report_error.h"
#include "report/save_excel.h"
#include "report/value_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace orvex::report {
namespace {

namespace fs = std::filesystem;
using engine::TradeResult;

// Takes a string and not a char, because a block sign of the bar is several bytes long in UTF-8.
std::string repeat(const std::string& cell, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += cell;
    }
    return text;
}

TEST(ValueForms, Texts) {
    struct Case {
        std::string got;
        std::string want;
    };
    // The zone cases show ties going to the even hour: 2.5 becomes 2 and 3.5 becomes 4. fixed
    // keeps the minus of a value that rounds to zero, -0.004, while signed_fixed writes both zeros
    // with a plus.
    const Case cases[] = {
        {thousands(0), "0"},
        {thousands(999), "999"},
        {thousands(1234), "1,234"},
        {thousands(1234567), "1,234,567"},
        {percent(0.5), "50.0%"},
        {percent(0.12345), "12.3%"},
        {percent(std::nullopt), "0.0%"},
        {percent(1.0), "100.0%"},
        {fixed(1.5), "1.50"},
        {fixed(-0.004), "-0.00"},
        {signed_fixed(3.0), "+3.00"},
        {signed_fixed(0.0), "+0.00"},
        {signed_fixed(-0.0), "+0.00"}, // a negative zero is still zero, not "+-0.00"
        {signed_fixed(-2.5), "-2.50"},
        {tz_tag(0.0), "UTC+0"},
        {tz_tag(-3.0), "UTC-3"},
        {tz_tag(2.5), "UTC+2"},
        {tz_tag(3.5), "UTC+4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(ValueForms, BarRoundsTiesToEven) {
    struct Case {
        std::optional<double> fraction;
        int length;
        int full;
    };
    const Case cases[] = {
        {0.5, 21, 10},                                      // 10.5 goes down to the even 10
        {0.25, 21, 5},                                      // 5.25
        {1.0, 21, 21},                                      //
        {std::nullopt, 21, 0}, {0.0, 21, 0}, {0.625, 4, 2}, // 2.5 goes down to 2
        {0.875, 4, 4},                                      // 3.5 goes up to 4
        {0.7, 20, 14},                                      //
        {1.5, 10, 10},                                      // never longer than the bar
        {-0.2, 10, 0},
    };
    for (const Case& c : cases) {
        // A missing fraction is shown as -1 in the failure message, to tell it from a real 0.
        EXPECT_EQ(_bar(c.fraction, c.length), repeat("█", c.full) + repeat("░", c.length - c.full))
            << c.fraction.value_or(-1) << " of " << c.length;
    }
    // Without a length the bar has 21 cells; 0.5 fills 10 of them and leaves 11.
    EXPECT_EQ(_bar(0.5), repeat("█", 10) + repeat("░", 11));
}

// A folder of its own under the system's temporary folder, open to every user so that a save
// can also be tried without root's right to write anywhere.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "orvex_report_XXXXXX").string();
        // mkdtemp writes the chosen name over the X signs in place, so it needs a writable string.
        path_ = ::mkdtemp(pattern.data());
        // mkdtemp opens the folder to its owner alone, which would shut out a child process that
        // has given up root.
        fs::permissions(path_, fs::perms::all);
    }
    ~TempFolder() {
        std::error_code ignored;
        // A test may have taken away the right to write here, and without it the entries could not
        // be removed.
        fs::permissions(path_, fs::perms::all, ignored);
        fs::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, under the feet of the object still using
    // it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(path_)) {
            out.push_back(entry.path().filename().string());
        }
        // The directory iterator promises no order, so the names are sorted to be comparable with
        // a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The two times are 2024-01-02 09:10 UTC for the message and 09:15 for the close, five minutes
// later. The CSV test expects these values as text, so a change here must be made there as well.
TradeResult win() {
    return engine::test::TradeBuilder(engine::Outcome::Win, 5.0)
        .entry(2030.0, 2025.0)
        .target(2035.0, 1, {2035.0, 2040.0})
        .rr(1.0)
        .either_way(5.0, -5.0)
        .closed_at(engine::Timestamp{std::chrono::seconds{1704186900}})
        .hits({true, false})
        .candle_secs(60.0)
        .message_at(engine::Timestamp{std::chrono::seconds{1704186600}})
        .preview("BUY gold 2030");
}

ReportRequest request(const std::vector<TradeResult>& results, const std::string& path,
                      const std::string& group = "Gold Room") {
    ReportRequest request;
    request.results = results;
    request.path = path;
    request.group_name = group;
    request.tp_target = 2;
    return request;
}

SaveResult save(const std::vector<TradeResult>& results, const std::string& path,
                const std::string& group = "Gold Room") {
    return _save_excel(request(results, path, group));
}

// Runs a save in a child process that, when it runs as root, first gives up root's right to
// write into any file, so that write protection applies as it does for a user.
SaveStatus save_as_user(const std::function<SaveResult()>& save, const std::string& path) {
    // Root's rights are given up in the child only, as they cannot be taken back; the parent keeps
    // them and can still clean up the folder.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group must change first: after setuid the process may no longer set its group. Exit
        // code 9 marks a failure to switch.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(9);
        }
        // Stays 3 when the save throws. The child leaves through _exit, which skips the exit
        // handlers it inherited from the test program.
        int code = 3;
        try {
            const SaveResult answer = save();
            // The child can only hand back a number, so the path is compared here; a wrong path or
            // any other status becomes 4.
            code = answer.path != path                   ? 4
                   : answer.status == SaveStatus::Saved  ? 0
                   : answer.status == SaveStatus::Locked ? 1
                   : answer.status == SaveStatus::Failed ? 2
                                                         : 4;
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only a normal exit carries a code. A child ended by a signal becomes -1 and so lands in the
    // default case.
    switch (WIFEXITED(status) ? WEXITSTATUS(status) : -1) {
    case 0:
        return SaveStatus::Saved;
    case 1:
        return SaveStatus::Locked;
    case 2:
        return SaveStatus::Failed;
    default:
        ADD_FAILURE() << "the save in the child process ended with status " << status;
        // The child never reports this status by a code, so a caller that expects Locked fails on
        // the comparison too.
        return SaveStatus::SavedAsCsv;
    }
}

TEST(SaveExcel, SavesUnderTheReportNameOnly) {
    TempFolder folder;
    const std::string path = folder.file("orvex_Gold Room_TP2_all_today.xlsx");
    EXPECT_EQ(save({win()}, path), (SaveResult{SaveStatus::Saved, path}));
    // The list must match in full, so a temporary file left beside the report would fail the test.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"orvex_Gold Room_TP2_all_today.xlsx"});
    // An xlsx file is a zip archive, which begins with these two letters.
    EXPECT_EQ(file_bytes(path).substr(0, 2), "PK");
}

TEST(SaveExcel, ReplacesTheReportOfAnEarlierRun) {
    TempFolder folder;
    const std::string path = folder.file("report.xlsx");
    std::ofstream(path) << "an earlier report";
    // Without a single trade the save still has to produce a workbook.
    EXPECT_EQ(save({}, path), (SaveResult{SaveStatus::Saved, path}));
    EXPECT_EQ(file_bytes(path).substr(0, 2), "PK");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"report.xlsx"});
}

TEST(SaveExcel, MissingFolderGivesNothing) {
    TempFolder folder;
    const std::string path = folder.file("missing/report.xlsx");
    // A missing folder is not created; the save answers with Failed and the path it was asked for.
    EXPECT_EQ(save({win()}, path), (SaveResult{SaveStatus::Failed, path}));
    EXPECT_TRUE(folder.names().empty());
}

TEST(SaveExcel, WriteProtectedFileIsLockedAndKept) {
    TempFolder folder;
    const std::string path = folder.file("report.xlsx");
    std::ofstream(path) << "open elsewhere";
    // The folder itself stays writable, so renaming a new file over this one would be allowed.
    // Locked is therefore expected because of the file's own protection.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(save_as_user([&] { return save({win()}, path); }, path), SaveStatus::Locked);
    EXPECT_EQ(file_bytes(path), "open elsewhere");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"report.xlsx"});
}

TEST(SaveExcel, WriteProtectedFolderIsLocked) {
    TempFolder folder;
    const std::string path = folder.file("report.xlsx");
    // The owner keeps the right to write and others lose it, which is enough when the tests run as
    // root, since the child then acts as another user.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    if (::geteuid() != 0) {
        // Without root the child is still the folder's owner, so the owner's right to write has to
        // go as well.
        fs::permissions(folder.path(), fs::perms::owner_write, fs::perm_options::remove);
    }
    EXPECT_EQ(save_as_user([&] { return save({win()}, path); }, path), SaveStatus::Locked);
    EXPECT_TRUE(folder.names().empty());
}

TEST(SaveExcel, BuildFailureReachesTheCallerAndLeavesNoFile) {
    TempFolder folder;
    const std::string path = folder.file("report.xlsx");
    // An Excel cell holds at most 32,767 characters, so a name of 40,000 does not fit. This must
    // come out as an exception and not as a Failed status.
    const std::string too_long(40000, 'G');
    EXPECT_THROW(save({win()}, path, too_long), ReportError);
    EXPECT_TRUE(folder.names().empty());
}

WriterOptions without_writer() {
    WriterOptions options;
    options.writer_unavailable = true;
    return options;
}

TEST(CsvFallback, WritesTheRecordsAndSaysSo) {
    TempFolder folder;
    // The ending occurs twice in this name, and both are expected to turn into .csv.
    const std::string path = folder.file("orvex_x.xlsx_TP2.xlsx");
    // The second record has what needs care in CSV: a missing rr becomes an empty field, and the
    // quotes, comma and line break make the preview a quoted field with its quotes doubled.
    TradeResult odd = win();
    odd.result = engine::Outcome::Ambiguous;
    odd.rr = std::nullopt;
    odd.msg_preview = "SELL \"now\", 2031\nTP 2025";
    EXPECT_EQ(_save_excel(request({win(), odd}, path, "x"), without_writer()),
              (SaveResult{SaveStatus::SavedAsCsv, folder.file("orvex_x.csv_TP2.csv")}));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"orvex_x.csv_TP2.csv"});
    EXPECT_EQ(file_bytes(folder.file("orvex_x.csv_TP2.csv")),
              "direction,entry,tp_list,tp_used,tp_num,tp_total,used_fallback,sl,rr,result,"
              "pnl_pts,pnl_win_pts,pnl_loss_pts,hit_candle,indep_hits,candle_secs,msg_time,"
              "msg_preview\n"
              "BUY,2030.0,\"[2035.0, 2040.0]\",2035.0,1,2,False,2025.0,1.0,WIN,5.0,5.0,-5.0,"
              "2024-01-02 09:15:00+00:00,\"[True, False]\",60.0,2024-01-02 09:10 UTC,"
              "BUY gold 2030\n"
              "BUY,2030.0,\"[2035.0, 2040.0]\",2035.0,1,2,False,2025.0,,AMBIGUOUS,5.0,5.0,-5.0,"
              "2024-01-02 09:15:00+00:00,\"[True, False]\",60.0,2024-01-02 09:10 UTC,"
              "\"SELL \"\"now\"\", 2031\nTP 2025\"\n");
}

TEST(CsvFallback, FailureToWriteReachesTheCaller) {
    TempFolder folder;
    // The workbook save answers Failed for a missing folder, while the CSV fallback throws, so
    // callers have to handle both.
    EXPECT_THROW(
        _save_excel(request({win()}, folder.file("missing/r.xlsx"), "x"), without_writer()),
        ReportError);
}

} // namespace
} // namespace orvex::report
