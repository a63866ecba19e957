/*
 * Runs the client against the real tdjson library with no network, so that no sign-in can happen.
 * The fixture skips a test unless the process sees only the loopback interface; otherwise it
 * points settings_ at an emptied temporary folder. One test opens a session through a SessionHub
 * until a second thread stops the wait, then checks the folder left behind and connects once more.
 * The other asks a TdlibClient that is not signed in for data and expects an error.
 */
#include "run_fakes.h"

#include "run/session_hub.h"
#include "run/tdlib_client.h"
#include "settings/program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stop_token>
#include <thread>

namespace orvex::run {
namespace {

namespace fs = std::filesystem;

// True when the process sees no network interface but loopback, as inside `unshare --net`.
bool network_isolated() {
    std::ifstream dev("/proc/net/dev");
    std::string line;
    // The first two lines of /proc/net/dev are column headings; the interfaces start on the third,
    // each name followed by a colon.
    std::getline(dev, line);
    std::getline(dev, line);
    while (std::getline(dev, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        if (name != "lo:") {
            return false;
        }
    }
    return true;
}

class TdlibOffline : public ::testing::Test {
protected:
    void SetUp() override {
        if (!network_isolated()) {
            GTEST_SKIP() << "starts the real Telegram library only inside unshare --net";
        }
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = fs::temp_directory_path() / ("orvex_tdlib_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        settings_.session_path = dir_ / "sessions" / "orvex_session";
        settings_.api_id = 12345;
        settings_.api_hash = "0123456789abcdef0123456789abcdef";
        settings_.library_path = settings::Paths::in(settings::program_folder()).tdjson;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    ClientSettings settings_;
};

// Without a network the real library never brings the link up: the wait says so plainly and
// asks for no phone number, and a stop ends it.
TEST_F(TdlibOffline, NoNetworkIsToldAndNoPhoneIsAskedAndTheFolderIsKept) {
    using std::chrono::milliseconds;
    SessionHub hub(make_tdlib_client, ConnectionWaits{.quiet = milliseconds(100),
                                                      .no_network = milliseconds(1000),
                                                      .tick = milliseconds(200)});
    testing::RecordingUi ui;
    auto lease = hub.acquire(settings_);
    std::stop_source stop;
    // open() blocks this thread, so the stop has to come from another one, after the line about
    // the missing connection has been shown.
    std::jthread stopper([&] {
        ui.progress_said("No connection to Telegram: check the network.", std::chrono::seconds(20));
        stop.request_stop();
    });
    {
        const CallScope scope(stop.get_token(), nullptr);
        EXPECT_THROW(lease->open(ui), Stopped);
    }
    EXPECT_TRUE(ui.progress_said("No connection to Telegram: check the network. Still trying "
                                 "\u2026 0:01"));
    EXPECT_TRUE(ui.prompts().empty());
    EXPECT_FALSE(lease->client().is_authorized());
    lease->release();

    EXPECT_TRUE(fs::exists(settings_.session_path / "td.binlog"));
    EXPECT_EQ(fs::status(settings_.session_path).permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(dir_ / "sessions" / "tdlib.log"));

    // The session store is free again for the next client.
    auto again = hub.acquire(settings_);
    again->client().connect();
    EXPECT_FALSE(again->client().is_authorized());
    again->release();
}

TEST_F(TdlibOffline, DataRequestsBeforeSignInFailWithText) {
    TdlibClient client(settings_);
    client.connect();
    // connect() succeeds without a network; the request for data is what must fail.
    EXPECT_THROW(client.resolve_entity(-1001234567890), TelegramError);
    client.disconnect();
}

} // namespace
} // namespace orvex::run
