/*
 * Checks loading, saving and folder creation for the settings against a real directory on disk.
 * The fixture makes a new temporary directory for each test and derives the paths from it, so no
 * state passes between tests. Most tests plant raw text in the settings file or build a config in
 * memory, run a load or save, and then compare the resulting config, the bytes on disk or the
 * permission bits. Key order is part of what is checked, both in memory and in the written text.
 */
#include "settings/config.h"
#include "settings/program_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvex::settings {
namespace {

namespace fs = std::filesystem;

class ConfigStore : public ::testing::Test {
protected:
    // mkdtemp replaces the trailing X characters in the buffer it is given, so the template has to
    // be a writable string and dir_ may only be taken from it after the call. A failed ASSERT here
    // keeps the test body from running.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "orvex-config-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        paths_ = Paths::in(dir_);
    }
    void TearDown() override {
        // One test removes write permission from the directory, and its entries cannot be deleted
        // until the owner has that permission back.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }
    fs::path file() const { return dir_ / "orvex_config.json"; }
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file, so a load right after it sees the full text.
    void write_file(const std::string& text) const {
        std::ofstream(file(), std::ios::binary) << text;
    }
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::string read_file() const {
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Returns the keys in iteration order, so comparing the result checks order as well as
    // membership.
    static std::vector<std::string> keys(const Config& cfg) {
        std::vector<std::string> out;
        for (const auto& item : cfg.items()) {
            out.push_back(item.key());
        }
        return out;
    }
    // Spelled out by hand rather than taken from paths_, so the default is checked against an
    // independent value.
    std::string session_path() const { return (dir_ / "sessions" / "orvex_session").string(); }

    fs::path dir_;
    Paths paths_;
};

// The order matters: these are compared as a sequence, and keys found only in a file are expected
// after them.
const std::vector<std::string> DEFAULT_KEYS = {"api_id",   "api_hash",  "session_name",
                                               "group_id", "csv_path",  "date_from",
                                               "date_to",  "tp_target", "tz_offset"};

TEST_F(ConfigStore, NoFileGivesTheNineDefaults) {
    Config cfg = load_config(paths_);
    EXPECT_EQ(keys(cfg), DEFAULT_KEYS);
    EXPECT_EQ(cfg["session_name"], session_path());
    EXPECT_EQ(cfg["tp_target"], "10");
    EXPECT_EQ(cfg["tz_offset"], "0");
    EXPECT_EQ(cfg["api_id"], "");
    EXPECT_FALSE(cfg.contains("disclaimer_accepted"));
    // Loading must not create the file as a side effect.
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(ConfigStore, DefaultsAreAFreshCopyEachTime) {
    Config first = DEFAULT_CONFIG(paths_);
    first["tp_target"] = "3";
    first["extra"] = true;
    EXPECT_EQ(DEFAULT_CONFIG(paths_)["tp_target"], "10");
    EXPECT_EQ(keys(DEFAULT_CONFIG(paths_)), DEFAULT_KEYS);
}

TEST_F(ConfigStore, TpTargetOutsideTheOptionsFallsBackToTen) {
    // The value is raw JSON spliced into the document, so the quotes belong to it: "7" in quotes
    // stays "7", while a bare 5 is a number and gives "10" even though the key's values are texts.
    struct Case {
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {R"("11")", "10"}, {R"("")", "10"}, {"5", "10"},     {"null", "10"},
        {R"(" 7")", "10"}, {R"("7")", "7"}, {R"("1")", "1"}, {R"("10")", "10"},
    };
    for (const auto& c : cases) {
        write_file(std::string(R"({"tp_target": )") + c.value + "}");
        EXPECT_EQ(load_config(paths_)["tp_target"], c.expected) << c.value;
    }
}

TEST_F(ConfigStore, UnusableFileGivesDefaultsAndStaysUntouched) {
    // The array, the text and the number are valid JSON but not objects; the others fail earlier,
    // being cut short, empty or not valid UTF-8.
    const char* contents[] = {"[1, 2, 3]", "{\"api_id\": \"12\",",      "", "\"text\"",
                              "42",        "{\"api_id\": \"\xff\xfe\"}"};
    for (const char* text : contents) {
        write_file(text);
        EXPECT_EQ(load_config(paths_), DEFAULT_CONFIG(paths_)) << text;
        EXPECT_EQ(read_file(), text);
    }
}

TEST_F(ConfigStore, DeeplyNestedFileGivesDefaultsAndBracketsInTextsDoNotCount) {
    // The brackets balance, so the text is well-formed and only its depth of over 100000 levels
    // can be the ground for refusing it.
    const std::string deep =
        R"({"alpha": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    write_file(deep);
    EXPECT_EQ(load_config(paths_), DEFAULT_CONFIG(paths_));
    EXPECT_EQ(read_file(), deep);

    // An escaped quote does not end the text.
    write_file(R"({"api_id": ")" + std::string(100, '[') + R"(\")" + std::string(100, '{') +
               R"(", "alpha": [[1]]})");
    // Real nesting here is three levels: the object and two arrays. If the escaped quote were
    // taken as the end of the text, the 100 braces after it would look like nesting too.
    const Config cfg = load_config(paths_);
    EXPECT_EQ(cfg["api_id"], std::string(100, '[') + "\"" + std::string(100, '{'));
    EXPECT_EQ(cfg["alpha"], Config::parse("[[1]]"));
}

TEST_F(ConfigStore, FileEntriesOverlayDefaultsAndUnknownKeysFollowInFileOrder) {
    write_file(R"({"zeta": 1, "group_id": "-100123", "alpha": {"x": [1]}, "api_id": 77})");
    Config cfg = load_config(paths_);
    // Overridden keys keep their default position, so api_id stays first though the file lists it
    // last. The new keys follow as zeta, alpha, which is file order and not alphabetical.
    std::vector<std::string> expected = DEFAULT_KEYS;
    expected.emplace_back("zeta");
    expected.emplace_back("alpha");
    EXPECT_EQ(keys(cfg), expected);
    EXPECT_EQ(cfg["group_id"], "-100123");
    EXPECT_EQ(cfg["api_id"], 77) << "values of other types are passed on unchanged";
    EXPECT_EQ(cfg["zeta"], 1);
    EXPECT_EQ(cfg["session_name"], session_path());
}

TEST_F(ConfigStore, SaveWritesTheExactFormatOwnerOnly) {
    Config cfg = DEFAULT_CONFIG(paths_);
    cfg["disclaimer_accepted"] = true;
    save_config(paths_, cfg);
    const std::string expected = "{\n"
                                 "  \"api_id\": \"\",\n"
                                 "  \"api_hash\": \"\",\n"
                                 "  \"session_name\": \"" +
                                 session_path() +
                                 "\",\n"
                                 "  \"group_id\": \"\",\n"
                                 "  \"csv_path\": \"\",\n"
                                 "  \"date_from\": \"\",\n"
                                 "  \"date_to\": \"\",\n"
                                 "  \"tp_target\": \"10\",\n"
                                 "  \"tz_offset\": \"0\",\n"
                                 "  \"disclaimer_accepted\": true\n"
                                 "}";
    EXPECT_EQ(read_file(), expected);
    // The mask leaves just the nine read, write and execute bits, which must come to 0600.
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    std::vector<fs::path> entries(fs::directory_iterator(dir_), fs::directory_iterator{});
    EXPECT_EQ(entries.size(), 1u) << "no temporary file is left behind";
}

TEST_F(ConfigStore, AFileOthersMayReadIsMadeOwnerOnlyWhenRead) {
    write_file(R"({"api_id": "1", "api_hash": "0123456789abcdef"})");
    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    EXPECT_EQ(load_config(paths_)["api_hash"], "0123456789abcdef");
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // A settings file that is a link: its target is not the program's to change.
    const fs::path target = dir_ / "elsewhere.json";
    fs::rename(file(), target);
    // The load above narrowed this file to 0600, so the wider bits are put back; otherwise the
    // last check could not tell whether loading through the link had changed them.
    fs::permissions(target, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    fs::create_symlink(target, file());
    EXPECT_EQ(load_config(paths_)["api_id"], "1");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::others_read, fs::perms::others_read);
}

TEST_F(ConfigStore, NonAsciiIsWrittenAsIsAndRoundTrips) {
    Config cfg = DEFAULT_CONFIG(paths_);
    cfg["group_id"] = "Café Ω 📈";
    cfg["custom"] = Config::array({1, "ü"});
    save_config(paths_, cfg);
    const std::string text = read_file();
    EXPECT_NE(text.find("\"group_id\": \"Café Ω 📈\""), std::string::npos);
    EXPECT_EQ(text.find("\\u"), std::string::npos);
    EXPECT_EQ(load_config(paths_), cfg);

    // Saving what was loaded and loading again changes nothing.
    save_config(paths_, load_config(paths_));
    EXPECT_EQ(load_config(paths_), cfg);
}

TEST_F(ConfigStore, SaveReplacesTheWholeFile) {
    // The old text is longer than the new one, so overwriting without truncating would leave a
    // tail. The exact match also shows that saving neither merges old keys nor fills in defaults.
    write_file(R"({"api_id": "1", "csv_path": "x", "something": "long enough to be longer"})");
    Config small = Config::object();
    small["api_id"] = "2";
    save_config(paths_, small);
    EXPECT_EQ(read_file(), "{\n  \"api_id\": \"2\"\n}");
}

TEST_F(ConfigStore, FailedSaveIsSilentAndLeavesTheOldFile) {
    const std::string old = R"({"api_id": "1"})";
    write_file(old);

    Config bad = DEFAULT_CONFIG(paths_);
    // The byte 0xff cannot occur in UTF-8, so this config cannot be written out as JSON text.
    bad["api_id"] = "\xff not utf-8";
    EXPECT_NO_THROW(save_config(paths_, bad));
    EXPECT_EQ(read_file(), old);

    // A write-protected program folder; root ignores permissions, so the save then runs in a
    // child process that has given up root.
    fs::permissions(dir_,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    // The exit code carries the result out of the child: 0 if the old text survived, 1 if it
    // changed, 3 if root could not be given up. Group and others keep read and execute on the
    // folder so that a child that is no longer its owner can still reach the file.
    auto save_protected = [&] {
        if (::geteuid() == 0 && ::setuid(65534) != 0) {
            std::exit(3);
        }
        save_config(paths_, DEFAULT_CONFIG(paths_));
        std::exit(read_file() == old ? 0 : 1);
    };
    // The statement runs in a separate process, so the changed user id and the exit do not affect
    // this one, which still has to clean up.
    EXPECT_EXIT(save_protected(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(), old);
}

TEST_F(ConfigStore, WorkFoldersAreCreatedAndSessionsIsOwnerOnly) {
    // Neither nested nor bin exists yet, so missing parents have to be created as well.
    paths_ = Paths::in(dir_ / "nested" / "bin");
    EXPECT_TRUE(create_work_folders(paths_));
    const auto sessions = dir_ / "nested" / "bin" / "sessions";
    EXPECT_EQ(fs::status(sessions).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_directory(dir_ / "nested" / "bin" / "orvex_backtests"));

    // An existing folder is left as it is.
    fs::permissions(sessions, fs::perms::owner_all | fs::perms::group_read,
                    fs::perm_options::replace);
    // The folder now has mode 0740, so a second call that reapplied 0700 would show in the next
    // check.
    EXPECT_TRUE(create_work_folders(paths_));
    EXPECT_EQ(fs::status(sessions).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read);

    // A plain file where a folder belongs cannot be replaced.
    paths_ = Paths::in(dir_);
    std::ofstream(dir_ / "orvex_backtests") << "x";
    EXPECT_FALSE(create_work_folders(paths_));
}

} // namespace
} // namespace orvex::settings
