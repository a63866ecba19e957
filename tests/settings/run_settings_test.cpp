/*
 * Checks how read_run_settings turns the text record of a run into typed settings together with a
 * list of error lines. Each test fills a Config, reads it against a Paths value and compares the
 * settings, the errors or both. Bad values do not stop the reading: errors are collected in a
 * fixed order and the settings keep defaults for what could not be read. The chosen message and
 * price sources decide which other keys are checked, so the tests first supply whatever would
 * otherwise add unrelated errors. The date reader and writer are tested on their own at the end.
 */
#include "settings/date_text.h"
#include "settings/run_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvex::settings {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

TEST(RunSettings, ReadsTheRecordOnce) {
    const Paths paths = Paths::in("/opt/orvex");
    Config cfg = Config::object();
    cfg["api_id"] = "12345";
    cfg["api_hash"] = "0123456789";
    // This value does not fit in 32 bits, so the group id has to be read and kept as a 64-bit
    // number.
    cfg["group_id"] = "-1001234567890";
    cfg["tp_target"] = "3";
    // Month and day may have a single digit. The empty date below means an open end, not an error.
    cfg["date_from"] = "2024-3-4";
    cfg["date_to"] = "";
    const RunSettingsCheck check = read_run_settings(cfg, paths);
    EXPECT_TRUE(check.errors.empty());
    EXPECT_EQ(check.settings.api_id, 12345);
    EXPECT_EQ(check.settings.group_id, -1001234567890);
    EXPECT_EQ(check.settings.tp_target, 3);
    EXPECT_EQ(check.settings.date_from, 2024y / March / 4);
    EXPECT_EQ(check.settings.date_to, std::nullopt);
    EXPECT_EQ(check.settings.session_path, paths.session()) << "no session_name: the default";
    EXPECT_DOUBLE_EQ(check.settings.tz_offset, 0.0);
}

// A session path that no longer exists is replaced by the program folder's own session only if
// that session exists, and the old path is then reported in session_moved_from.
TEST(RunSettings, SessionNameIsOfTheProgramFolderAndFollowsItWhenItMoves) {
    // The process id keeps test programs running at the same time out of each other's folders.
    const fs::path base =
        fs::temp_directory_path() / ("orvex_session_" + std::to_string(::getpid()));
    fs::remove_all(base);
    const Paths paths = Paths::in(base / "now");
    const fs::path old_place = base / "before" / "sessions" / "orvex_session";
    const fs::path elsewhere = base / "elsewhere" / "orvex_session";
    // Only this outside session exists on disk; old_place is never created, so it looks like a
    // folder that was moved away.
    fs::create_directories(elsewhere);
    struct Case {
        const char* name;
        std::string session_name;
        bool session_here; // sessions/orvex_session exists in the program folder
        fs::path path;
        std::optional<fs::path> moved_from;
    };
    // In "moved folder", before/sessions/orvex_session is gone and now/sessions/orvex_session
    // exists, so the latter is used and the former reported. Without a session here, the old path
    // is kept. An existing session elsewhere is kept too, and a missing one inside the program
    // folder is not taken for a moved one.
    const Case cases[] = {
        {"empty", "", false, paths.session(), std::nullopt},
        {"relative", "sessions/mine", false, paths.program / "sessions" / "mine", std::nullopt},
        {"moved folder", old_place.string(), true, paths.session(), old_place},
        {"gone, nothing here", old_place.string(), false, old_place, std::nullopt},
        {"another existing session", elsewhere.string(), true, elsewhere, std::nullopt},
        {"inside the program folder", (paths.program / "sessions" / "x").string(), true,
         paths.program / "sessions" / "x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts without a program folder, or the session made for an earlier row would
        // make a later missing path look moved.
        fs::remove_all(paths.program);
        if (c.session_here) {
            // A folder is enough here, since the choice depends on whether the path exists.
            fs::create_directories(paths.session());
        }
        Config cfg = Config::object();
        cfg["session_name"] = c.session_name;
        const RunSettings s = read_run_settings(cfg, paths).settings;
        EXPECT_EQ(s.session_path, c.path);
        EXPECT_EQ(s.session_moved_from, c.moved_from);
    }
    fs::remove_all(base);
}

TEST(RunSettings, BadDatesAndAReversedPeriodAreCheckLines) {
    const std::string from_bad = "From date must be a date in the form YYYY-MM-DD.";
    const std::string to_bad = "To date must be a date in the form YYYY-MM-DD.";
    const std::string reversed = "From date must not be after the To date.";
    struct Case {
        const char* from;
        const char* to;
        std::vector<std::string> errors;
    };
    // The form is checked before the calendar: "04.03.2024" fails the form, while "2024-03-32" has
    // the right form and is named in its own message. Spaces around a date are dropped, and a
    // blank text means no date. From 5 March to 4 March is reversed, but one and the same day on
    // both ends is a valid period.
    for (const Case& c : {
             Case{"04.03.2024", "", {from_bad}},
             // A date of the right form that the calendar lacks is told as such.
             Case{"2024-03-32", "2024-04-01", {"From date 2024-03-32 is not a real date."}},
             Case{"", " 2026-02-30 ", {"To date 2026-02-30 is not a real date."}},
             Case{"2024-13-45", "", {"From date 2024-13-45 is not a real date."}},
             Case{"2024-1-x", "tomorrow", {from_bad, to_bad}},
             Case{"2024-03-05", "2024-03-04", {reversed}},
             Case{"2024-03-04", "2024-03-04", {}},
             Case{"  ", "\t", {}},
         }) {
        Config cfg = Config::object();
        // Valid credentials and a group keep the error list down to the lines about dates, which
        // are compared as a whole and in order.
        cfg["api_id"] = "12345";
        cfg["api_hash"] = "0123456789";
        cfg["group_id"] = "-100123";
        cfg["date_from"] = c.from;
        cfg["date_to"] = c.to;
        EXPECT_EQ(read_run_settings(cfg, Paths::in("/")).errors, c.errors)
            << c.from << " / " << c.to;
    }
}

// The window hands over its fields' dates: the record's date texts are not read again.
TEST(RunSettings, AGivenPeriodTakesThePlaceOfTheDateTexts) {
    Config cfg = Config::object();
    cfg["api_id"] = "12345";
    cfg["api_hash"] = "0123456789";
    cfg["group_id"] = "-100123";
    // Read as a date, this text would give an error line, so the empty error list below shows that
    // the period replaces it.
    cfg["date_from"] = "not read";
    Period period;
    period.from.date = 2024y / March / 4;
    period.to.date = 2024y / March / 5;
    RunSettingsCheck check = read_run_settings(cfg, period, Paths::in("/"));
    EXPECT_TRUE(check.errors.empty());
    EXPECT_EQ(check.settings.date_from, 2024y / March / 4);
    EXPECT_EQ(check.settings.date_to, 2024y / March / 5);

    // The check lines stand where the record's texts would put them: after the Group ID's.
    cfg["group_id"] = "";
    // A field with no date but with the second value set holds text that is not a date, which must
    // give an error; a field without a date and without that mark is simply empty.
    period.from = {std::nullopt, true, "4.3.2024"};
    // The To date stays valid while From has no date, so there are no two dates to compare and no
    // line about a reversed period appears.
    period.to.date = 2024y / March / 3;
    check = read_run_settings(cfg, period, Paths::in("/"));
    EXPECT_EQ(check.errors,
              (std::vector<std::string>{"No Group ID entered.",
                                        "From date must be a date in the form YYYY-MM-DD."}));
    // The keys run parallel to the error lines, one for each and in the same order, so a line can
    // be matched to its field by index.
    EXPECT_EQ(check.error_keys, (std::vector<std::string>{"group_id", "date_from"}));
    EXPECT_EQ(check.settings.date_from, std::nullopt);

    // From is now 6 March and To still 3 March. The mark is cleared as well, since the field holds
    // a date again.
    period.from.date = 2024y / March / 6;
    period.from.not_a_date = false;
    // The Group ID is still empty and its line comes first, so the reversed period is looked for
    // at the end of the list.
    EXPECT_EQ(read_run_settings(cfg, period, Paths::in("/")).errors.back(),
              "From date must not be after the To date.");
}

// Text, padded text and plain JSON numbers are read as hours. Anything else gives 0.0, including
// "inf", which a number parser may accept but which is no usable offset, and true, which must not
// count as 1.
TEST(RunSettings, TimeZoneOffsetIsANumberOrZero) {
    struct Case {
        Config value;
        double hours;
    };
    for (const Case& c : {Case{"2.5", 2.5}, Case{"-3.7", -3.7}, Case{" 1 ", 1.0}, Case{"x", 0.0},
                          Case{"", 0.0}, Case{"inf", 0.0}, Case{4, 4.0}, Case{true, 0.0}}) {
        // The record has no credentials, so there are errors too; this test looks only at the
        // offset.
        Config cfg = Config::object();
        cfg["tz_offset"] = c.value;
        EXPECT_DOUBLE_EQ(read_run_settings(cfg, Paths::in("/")).settings.tz_offset, c.hours)
            << c.value.dump();
    }
}

TEST(RunSettings, TimeZoneOffsetMayNameAZone) {
    Config cfg = Config::object();
    cfg["tz_offset"] = "Europe/Athens";
    const RunSettings s = read_run_settings(cfg, Paths::in("/")).settings;
    EXPECT_EQ(s.tz_name, "Europe/Athens");
    // A named zone leaves tz_offset at zero, so code that used that number alone would take Athens
    // for UTC. price_zone looks at both fields and is the one to ask.
    EXPECT_DOUBLE_EQ(s.tz_offset, 0.0);
    EXPECT_EQ(price_zone(s), *base::TimeZone::named("Europe/Athens"));
    cfg["tz_offset"] = "+2";
    // Plain hours leave the name empty, and price_zone then builds a fixed zone from the number.
    const RunSettings hours = read_run_settings(cfg, Paths::in("/")).settings;
    EXPECT_EQ(hours.tz_name, "");
    EXPECT_EQ(price_zone(hours), base::TimeZone::fixed(2.0));
}

TEST(RunSettings, RecognitionAndPipSize) {
    // A null pointer leaves the key out of the record, while an empty text stores it empty. Both
    // must give the default.
    struct Case {
        const char* recognition;
        const char* pip_size;
        signal::Recognition mode;
        double pip;
        std::vector<std::string> errors;
    };
    using signal::Recognition;
    // Recognition is compared with its case, so "Extended" is an error. An unusable value adds its
    // line, and the setting falls back to Standard or to a pip size of 1.0. Zero is refused along
    // with text that is no number.
    for (const Case& c : {
             Case{nullptr, nullptr, Recognition::Standard, 1.0, {}},
             Case{"", "", Recognition::Standard, 1.0, {}},
             Case{"extended", "0.1", Recognition::Extended, 0.1, {}},
             Case{"standard", " 0.01 ", Recognition::Standard, 0.01, {}},
             Case{"Extended",
                  "0",
                  Recognition::Standard,
                  1.0,
                  {"Recognition must be \"standard\" or \"extended\", got \"Extended\".",
                   "The pip size must be a number above 0, got \"0\"."}},
             Case{nullptr,
                  "ten",
                  Recognition::Standard,
                  1.0,
                  {"The pip size must be a number above 0, got \"ten\"."}},
         }) {
        Config cfg = Config::object();
        cfg["api_id"] = "12345";
        cfg["api_hash"] = "0123456789";
        cfg["group_id"] = "-100123";
        if (c.recognition) {
            cfg["recognition"] = c.recognition;
        }
        if (c.pip_size) {
            cfg["pip_size"] = c.pip_size;
        }
        const RunSettingsCheck check = read_run_settings(cfg, Paths::in("/"));
        EXPECT_EQ(check.errors, c.errors) << cfg.dump();
        EXPECT_EQ(check.settings.recognition, c.mode) << cfg.dump();
        EXPECT_DOUBLE_EQ(check.settings.pip_size, c.pip) << cfg.dump();
    }
}

// A temporary folder holding a readable export, an unreadable one and a price folder.
class SourceChecks : public ::testing::Test {
protected:
    // The price file is empty and its extension is in capitals, so it shows that a price folder is
    // judged by file names without regard to case, not by content. The folder named old.csv in
    // no_prices is there to show that only files count.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("orvex_sources_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "prices");
        fs::create_directories(dir_ / "no_prices");
        std::ofstream(dir_ / "prices" / "XAUUSD_M1.CSV") << "";
        std::ofstream(dir_ / "no_prices" / "readme.md") << "";
        fs::create_directories(dir_ / "no_prices" / "old.csv");
        std::ofstream(dir_ / "result.json") << "{}";
        std::ofstream(dir_ / "locked.json") << "{}";
        // Removing the file later needs write access to its folder and not to the file, so
        // TearDown still works.
        fs::permissions(dir_ / "locked.json", fs::perms::none);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Only the source keys: no credentials, no Group ID.
    Config sources(const char* messages, const std::vector<std::string>& files, const char* prices,
                   const std::string& folder) {
        // Credentials and group are left out on purpose: a record that reads export files must
        // pass without them, and one that reads Telegram must report all three.
        Config cfg = Config::object();
        cfg[MESSAGE_SOURCE_KEY] = messages;
        cfg[EXPORT_FILES_KEY] = files;
        cfg[PRICE_SOURCE_KEY] = prices;
        cfg[PRICE_FOLDER_KEY] = folder;
        return cfg;
    }

    fs::path dir_;
};

TEST_F(SourceChecks, ChosenSourcesDecideTheChecks) {
    const std::string ok = (dir_ / "result.json").string();
    const std::string prices = (dir_ / "prices").string();
    struct Case {
        Config cfg;
        std::vector<std::string> errors;
    };
    const bool root = ::geteuid() == 0; // root reads a file without permissions
    // Each choice brings its own checks. With "export" and "download", an empty price folder is no
    // error, and the same file given twice is accepted. With "telegram", a missing export file
    // goes unmentioned, but three lines about credentials and group appear. Where both sources are
    // wrong, the line about the export comes before the one about prices.
    std::vector<Case> cases = {
        {sources("export", {ok}, "folder", prices), {}},
        {sources("export", {ok, ok}, "download", ""), {}},
        // An export may be given as its folder.
        {sources("export", {prices}, "download", ""), {}},
        {sources("export", {}, "download", prices), {"No chat export file chosen."}},
        {sources("export", {ok, (dir_ / "gone.json").string()}, "folder", ""),
         {"Chat export file not found: " + (dir_ / "gone.json").string(),
          "No price folder chosen."}},
        {sources("export", {ok}, "folder", (dir_ / "nowhere").string()),
         {"Price folder not found: " + (dir_ / "nowhere").string()}},
        {sources("export", {ok}, "folder", ok), {"Price folder not found: " + ok}},
        // A folder without a CSV or TXT file (a folder named so does not count).
        {sources("export", {ok}, "folder", (dir_ / "no_prices").string()),
         {"Price folder holds no CSV or TXT file: " + (dir_ / "no_prices").string()}},
        // The paths of a choice not taken are not checked.
        {sources("telegram", {(dir_ / "gone.json").string()}, "download", "/nowhere"),
         {"API ID is missing or not a number.", "API Hash is missing or invalid.",
          "No Group ID entered."}},
    };
    // Root would read the locked file without trouble and get no error, so the row is added for
    // other users only.
    if (!root) {
        cases.push_back({sources("export", {(dir_ / "locked.json").string()}, "download", ""),
                         {"Chat export file cannot be read: " + (dir_ / "locked.json").string()}});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(read_run_settings(c.cfg, Paths::in("/")).errors, c.errors) << c.cfg.dump();
    }
}

TEST_F(SourceChecks, SourcesAndTheFolderOffsetAreRead) {
    Config cfg =
        sources("export", {(dir_ / "result.json").string()}, "folder", (dir_ / "prices").string());
    cfg["tz_offset"] = "+2";
    RunSettingsCheck check = read_run_settings(cfg, Paths::in("/"));
    EXPECT_TRUE(check.errors.empty());
    EXPECT_EQ(check.settings.sources.messages, MessageSource::ExportFiles);
    EXPECT_EQ(check.settings.sources.export_files, std::vector<fs::path>{dir_ / "result.json"});
    EXPECT_EQ(check.settings.sources.prices, PriceSource::Folder);
    EXPECT_EQ(check.settings.sources.price_folder, dir_ / "prices");
    EXPECT_DOUBLE_EQ(check.settings.tz_offset, 2.0);

    // With a price folder chosen, an offset that cannot be read is an error line and does not
    // silently become zero.
    cfg["tz_offset"] = "two";
    check = read_run_settings(cfg, Paths::in("/"));
    EXPECT_EQ(check.errors,
              std::vector<std::string>{"Time-zone offset must be a number of hours, like +2."});

    // A valid offset is put back first, so that the zone set below is the only thing that can add
    // an error.
    cfg["tz_offset"] = "+2";
    cfg[EXPORT_CHAT_KEY] = "Gold Room";
    cfg[EXPORT_TZ_KEY] = "Europe/Berlin";
    cfg["skip_forwarded"] = true;
    cfg["follow_ups"] = true;
    check = read_run_settings(cfg, Paths::in("/"));
    EXPECT_TRUE(check.errors.empty());
    EXPECT_EQ(check.settings.sources.export_chat, "Gold Room");
    ASSERT_TRUE(check.settings.export_zone);
    EXPECT_EQ(check.settings.export_zone->name(), "Europe/Berlin");
    EXPECT_TRUE(check.settings.skip_forwarded);
    EXPECT_TRUE(check.settings.follow_ups);
    // The unknown zone gives one error while messages come from an export. The same record
    // switched to Telegram drops it, and the three errors left are about missing credentials and
    // group.
    cfg[EXPORT_TZ_KEY] = "Mars/Olympus";
    EXPECT_EQ(read_run_settings(cfg, Paths::in("/")).errors,
              std::vector<std::string>{"Export zone must be hours from UTC, like -5 or +5.5, or a "
                                       "zone name, like Europe/Berlin."});
    // The zone concerns exports only.
    cfg[MESSAGE_SOURCE_KEY] = TELEGRAM_VALUE;
    EXPECT_EQ(read_run_settings(cfg, Paths::in("/")).errors.size(), 3u)
        << "API ID, API Hash and Group ID";

    // Earlier settings files have none of the keys: the group and the download.
    const Sources absent = read_sources(Config::object());
    EXPECT_EQ(absent.messages, MessageSource::Telegram);
    EXPECT_EQ(absent.prices, PriceSource::Download);
    EXPECT_TRUE(absent.export_files.empty());
    EXPECT_TRUE(absent.export_chat.empty());
    // Without the key, export_zone holds no value at all, which differs from a zone of UTC.
    const RunSettingsCheck defaults = read_run_settings(Config::object(), Paths::in("/"));
    EXPECT_FALSE(defaults.settings.export_zone);
    EXPECT_FALSE(defaults.settings.skip_forwarded);
    EXPECT_FALSE(defaults.settings.follow_ups);
}

TEST(DateText, OneReaderForEveryFront) {
    struct Case {
        const char* text;
        std::optional<year_month_day> date;
    };
    // One or two digits are accepted for the month, but three are not; the year needs four and may
    // not be 0000. The whole text must be used up apart from outer spaces, so a trailing "x" gives
    // no date, and neither does 30 February.
    for (const Case& c : {Case{"2024-03-07", 2024y / March / 7},
                          Case{" 2024-3-7 ", 2024y / March / 7}, Case{"2024-02-30", std::nullopt},
                          Case{"24-03-07", std::nullopt}, Case{"2024-003-07", std::nullopt},
                          Case{"2024-03-07x", std::nullopt}, Case{"0000-01-01", std::nullopt}}) {
        EXPECT_EQ(read_date(c.text), c.date) << c.text;
    }
    // Writing always pads here to two digits, so "2024-3-7" read and written again becomes
    // "2024-03-07".
    EXPECT_EQ(date_text(2024y / March / 7), "2024-03-07");
}

} // namespace
} // namespace orvex::settings
