/*
 * Checks that a file is replaced in one step: the new text is written aside and takes the target's
 * place only on commit. The calls return an error that is false on success, hence EXPECT_FALSE for
 * the ones that work.
 */
#include "base/replacement_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace orvex::base {
namespace {

namespace fs = std::filesystem;

TEST(ReplacementFile, ReplacesWholeOrNotAtAll) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_replace_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path target = dir / "file.txt";
    std::ofstream(target) << "old";
    const auto read = [&] {
        std::ifstream in(target);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    {
        // The inner block ends the object's life without a commit, so its cleanup has run before
        // the target is read.
        ReplacementFile abandoned(target);
        ASSERT_FALSE(abandoned.create(fs::perms::owner_read | fs::perms::owner_write));
        ASSERT_FALSE(abandoned.write("half"));
    }
    EXPECT_EQ(read(), "old") << "without a commit the target stays";
    EXPECT_FALSE(replace_file(target, "new", fs::perms::owner_read | fs::perms::owner_write));
    EXPECT_EQ(read(), "new");
    // Counts what is left by both the abandoned and the completed replacement: only file.txt may
    // remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
    // The parent folder is not created on the way; its absence comes back as an error.
    EXPECT_TRUE(replace_file(dir / "missing" / "file.txt", "x", fs::perms::owner_read));
    fs::remove_all(dir);
}

} // namespace
} // namespace orvex::base
