/*
 * Checks a lock on a file that is held through a second file beside it: a later holder waits and
 * reports the wait, a stop request ends the waiting, and a lock that cannot be made leaves the
 * object unlocked instead of throwing. The constructor does the waiting and the destructor the
 * release, so the scopes in these tests decide who holds the lock.
 */
#include "base/file_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace orvex::base {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("orvex_lock_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(FileLockTest, ASecondWriterWaitsSaysSoOnceAndNoLockFileStaysBehind) {
    const fs::path file = dir_ / "cache.csv";
    std::atomic<int> waits{0};
    std::atomic<bool> second_locked{false};
    // Declared outside the block, because a jthread joins when destroyed: inside it, the join
    // would come before first is released and never end.
    std::jthread second;
    {
        const FileLock first(file);
        ASSERT_TRUE(first.locked());
        EXPECT_TRUE(fs::exists(dir_ / ".cache.csv.lock"));
        second = std::jthread([&] {
            const FileLock lock(file, [&] { ++waits; });
            second_locked = lock.locked();
        });
        // Long enough for the second thread to begin waiting; the count of 1 is checked again
        // after the join, so one wait gives one notice.
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(second_locked);
        EXPECT_EQ(waits, 1);
    }
    second.join();
    EXPECT_TRUE(second_locked);
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(FileLockTest, AStopEndsTheWaitWithoutTheLock) {
    const fs::path file = dir_ / "cache.csv";
    const FileLock first(file);
    std::stop_source stop;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(150ms);
        stop.request_stop();
    });
    // Blocks here while first holds the lock, until the stopper asks for the stop after 150 ms.
    const FileLock second(file, {}, stop.get_token());
    EXPECT_FALSE(second.locked());
    EXPECT_TRUE(first.locked());
}

TEST_F(FileLockTest, WhereNoLockFileCanBeMadeTheFileGoesUnlocked) {
    const FileLock lock(dir_ / "missing" / "cache.csv");
    EXPECT_FALSE(lock.locked());
}

} // namespace
} // namespace orvex::base
