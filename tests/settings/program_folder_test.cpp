/*
 * Checks where locate_paths puts the data folder, the reports and the Telegram library, given a
 * program folder, a flag telling whether it is writable, and a function that looks up environment
 * variables. The tests build a small tree under a temporary folder and pass a made-up environment,
 * so the real user's variables play no part. The last test goes through application_paths instead,
 * which needs a real user without write access, and so runs in a child process that gives up root.
 */
#include "settings/program_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvex::settings {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh tree with usr/bin as the program folder and a home folder beside it.
// Because the program sits in usr/bin, its library folder is usr/lib/orvex under the same root.
class FileLocations : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the template must be a writable
        // string, and only afterwards does it hold the real folder name.
        std::string tmpl = (fs::temp_directory_path() / "orvex-locations-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        fs::create_directories(program());
        fs::create_directories(home());
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path program() const { return dir_ / "usr" / "bin"; }
    fs::path home() const { return dir_ / "home"; }

    fs::path dir_;
};

// The returned function owns its copy of the map, so it may outlive the argument. A name that is
// not in the map gives nullopt, which stands for an unset variable, as distinct from one set to an
// empty text.
Environment environment(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](const std::string& name) {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    };
}

TEST_F(FileLocations, AWritableProgramFolderHoldsEverything) {
    // The flag alone says that the folder is writable; HOME is set as well, to show that it does
    // not win over a writable program folder.
    const Paths paths = locate_paths(program(), true, environment({{"HOME", home()}}));
    const Paths beside = Paths::in(program());
    EXPECT_EQ(paths.program, beside.program);
    EXPECT_EQ(paths.settings_file, beside.settings_file);
    EXPECT_EQ(paths.sessions, beside.sessions);
    EXPECT_EQ(paths.reports, beside.reports);
    EXPECT_EQ(paths.price_cache, beside.price_cache);
}

TEST_F(FileLocations, AnInstalledProgramUsesTheUsersFolders) {
    const std::string h = home().string();
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::string user_dirs; // the content of ~/.config/user-dirs.dirs, when not empty
        fs::path data;
        fs::path reports;
    };
    // The rows show the order of choice. For documents, the variable wins over user-dirs.dirs, and
    // that file wins over ~/Documents; $HOME inside the file is replaced, so "$HOME/Dokumente"
    // gives the reports folder Dokumente/ORVEX in the home folder. Relative paths are passed over
    // in favour of the default.
    const std::vector<Case> cases = {
        {"defaults", {{"HOME", h}}, "", h + "/.local/share/orvex", h + "/Documents/ORVEX"},
        {"XDG_DATA_HOME",
         {{"HOME", h}, {"XDG_DATA_HOME", "/srv/data"}},
         "",
         "/srv/data/orvex",
         h + "/Documents/ORVEX"},
        {"a relative XDG_DATA_HOME is ignored",
         {{"HOME", h}, {"XDG_DATA_HOME", "data"}},
         "",
         h + "/.local/share/orvex",
         h + "/Documents/ORVEX"},
        {"XDG_DOCUMENTS_DIR before user-dirs.dirs",
         {{"HOME", h}, {"XDG_DOCUMENTS_DIR", "/srv/docs"}},
         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
         h + "/.local/share/orvex",
         "/srv/docs/ORVEX"},
        {"user-dirs.dirs relative to HOME",
         {{"HOME", h}},
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
         h + "/.local/share/orvex",
         h + "/Dokumente/ORVEX"},
        {"user-dirs.dirs with an absolute path",
         {{"HOME", h}},
         "XDG_DOCUMENTS_DIR=\"/mnt/papers\"\n",
         h + "/.local/share/orvex",
         "/mnt/papers/ORVEX"},
        {"user-dirs.dirs setting the home folder itself",
         {{"HOME", h}},
         "XDG_DOCUMENTS_DIR=\"$HOME\"\n",
         h + "/.local/share/orvex",
         h + "/ORVEX"},
        {"a relative entry in user-dirs.dirs is ignored",
         {{"HOME", h}},
         "XDG_DOCUMENTS_DIR=\"Documents\"\n",
         h + "/.local/share/orvex",
         h + "/Documents/ORVEX"},
    };
    for (const Case& c : cases) {
        // The rows share one home folder, so a user-dirs.dirs left by an earlier row would decide
        // the reports folder of a later row that expects none.
        fs::remove_all(home() / ".config");
        if (!c.user_dirs.empty()) {
            fs::create_directories(home() / ".config");
            std::ofstream(home() / ".config" / "user-dirs.dirs") << c.user_dirs;
        }
        const Paths paths = locate_paths(program(), false, environment(c.env));
        EXPECT_EQ(paths.program, c.data) << c.what;
        EXPECT_EQ(paths.settings_file, c.data / "orvex_config.json") << c.what;
        EXPECT_EQ(paths.sessions, c.data / "sessions") << c.what;
        EXPECT_EQ(paths.price_cache, c.data / "price_data_cache") << c.what;
        EXPECT_EQ(paths.reports, c.reports) << c.what;
    }
}

TEST_F(FileLocations, AnInstalledProgramInAWritableFolderStillUsesTheUsersFolders) {
    fs::create_directories(dir_ / "usr" / "lib" / "orvex");
    // The library in usr/lib/orvex is what marks the program as installed. That mark outweighs the
    // writable flag passed below, so data and reports still go to the home folder.
    std::ofstream(dir_ / "usr" / "lib" / "orvex" / "libtdjson.so") << "x";
    EXPECT_TRUE(installed_copy(program()));
    const Paths paths = locate_paths(program(), true, environment({{"HOME", home().string()}}));
    EXPECT_EQ(paths.program, home() / ".local/share/orvex");
    EXPECT_EQ(paths.reports, home() / "Documents" / "ORVEX");
    EXPECT_EQ(paths.tdjson, dir_ / "usr" / "lib" / "orvex" / "libtdjson.so");
}

TEST_F(FileLocations, UserDirsUnderXdgConfigHome) {
    fs::create_directories(dir_ / "cfg");
    std::ofstream(dir_ / "cfg" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n";
    // There is no .config in the home folder here, so "Papiers" can only come from the file under
    // XDG_CONFIG_HOME. $HOME inside that file still means the home folder.
    const Paths paths = locate_paths(
        program(), false,
        environment({{"HOME", home().string()}, {"XDG_CONFIG_HOME", (dir_ / "cfg").string()}}));
    EXPECT_EQ(paths.reports, home() / "Papiers" / "ORVEX");
}

TEST_F(FileLocations, WithoutAHomeFolderEverythingStaysBesideTheProgram) {
    // A relative HOME counts as no home at all, so the data falls back to the program folder even
    // though the flag says it is not writable.
    const Paths paths = locate_paths(program(), false, environment({{"HOME", "relative"}}));
    EXPECT_EQ(paths.program, program());
    EXPECT_EQ(paths.reports, program() / "orvex_backtests");
}

TEST_F(FileLocations, TheTelegramLibraryBesideTheProgramOrInItsLibraryFolder) {
    const auto env = environment({{"HOME", home().string()}});
    // Neither place holds the library yet. The path in the library folder is the answer all the
    // same, so a returned path does not prove that the file exists.
    for (bool writable : {true, false}) {
        EXPECT_EQ(locate_paths(program(), writable, env).tdjson,
                  dir_ / "usr" / "lib" / "orvex" / "libtdjson.so");
    }
    EXPECT_FALSE(installed_copy(program())) << "no library in the library folder either";
    // Once a library lies beside the program, it is preferred over the library folder, whatever
    // the flag says.
    std::ofstream(program() / "libtdjson.so") << "x";
    for (bool writable : {true, false}) {
        EXPECT_EQ(locate_paths(program(), writable, env).tdjson, program() / "libtdjson.so");
    }
}

// The test program's own folder decides: a user who cannot write to it (root's build folder, seen
// as nobody) gets the data folder, created owner-only, and the reports in the documents folder.
TEST_F(FileLocations, TheRunningProgramAsAUserWhoCannotWriteItsFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to look at a root-owned program folder as another user";
    }
    // mkdtemp creates the folder for its owner only. Without the execute bit for others, the other
    // user could not pass through it to reach the home folder.
    fs::permissions(dir_, fs::perms::others_exec, fs::perm_options::add);
    // The home folder must belong to the user the child becomes, or the data folder could not be
    // created in it.
    ASSERT_EQ(::chown(home().c_str(), 65534, 65534), 0);
    auto as_nobody = [&] {
        // The group is changed first, because a process that has given up root may no longer
        // change it. Exit code 3 tells a failed switch apart from wrong paths, which give 1.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            std::exit(3);
        }
        ::setenv("HOME", home().c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_DOCUMENTS_DIR");
        ::unsetenv("XDG_CONFIG_HOME");
        const Paths paths = application_paths();
        const fs::path data = home() / ".local" / "share" / "orvex";
        // The mask leaves out the set-id and sticky bits, so only the read, write and execute bits
        // are compared.
        const bool private_folder =
            (fs::status(data).permissions() & fs::perms::all) == fs::perms::owner_all;
        // This runs in the child process, where a failed expectation would not reach the parent's
        // results, so the exit code carries the outcome.
        std::exit(paths.program == data && private_folder &&
                          paths.reports == home() / "Documents" / "ORVEX"
                      ? 0
                      : 1);
    };
    // The statement runs in a child process, so the parent stays root and can still remove the
    // tree in TearDown.
    EXPECT_EXIT(as_nobody(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace orvex::settings
