/*
 * Builds a real window over fake Telegram and price services, so that a test can drive a group
 * listing or a backtest through the same handlers as a user's click. SetUp writes the settings,
 * makes the window and installs the handlers; the test then sets the members that shape the fakes
 * and starts a job. Both factories read those members when they are called, so a change reaches
 * only the fakes made after it. A derived fixture that overrides SetUp has to call this one first,
 * since window_ is null until then.
 */
#pragma once

#include "app/main_window.h"
#include "app/run_bridge.h"
#include "app/window_test_support.h"
#include "run/fake_services.h"
#include "run/run_fakes.h"
#include "run/session_hub.h"
#include "settings/config.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace orvex::app::testing {

// A window over a temporary program folder whose settings name a group and a period, with the
// run and listing handlers plugged in against the fakes.
class WindowRun : public ::testing::Test {
protected:
    using FakeJournal = run::testing::FakeJournal;
    using FakeServices = run::testing::FakeServices;
    using FakeTelegram = run::testing::FakeTelegram;

    void SetUp() override {
        // Qt needs its application object before the first widget is built.
        qt_app();
        // The process id keeps test programs that run side by side apart. Tests within one process
        // share the name, so the folder is emptied before each.
        dir_ =
            std::filesystem::temp_directory_path() / ("orvex_window_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        paths_ = settings::Paths::in(dir_);
        Config cfg = testing::march_settings(paths_);
        cfg["api_id"] = "12345";
        cfg["api_hash"] = "0123456789abcdef";
        cfg["group_id"] = "-1001234567890";
        // The window is given only the paths, so the settings have to be on disk before it is
        // built.
        settings::save_config(paths_, cfg);
        window_ = std::make_unique<OrvexApp>(paths_);
        QCoreApplication::processEvents(); // the window's ready lines, as before a user's click
        install_run_handlers(*window_, hub_, [this](const settings::RunSettings&) {
            auto s = std::make_unique<FakeServices>();
            // One day of candles, 4 March from 00:00 to 23:59, which covers both of the messages
            // that hub_ hands out.
            s->series = {run::testing::minute_candles(at(4, 0, 0), at(4, 23, 59))};
            s->on_fetch = on_fetch_;
            s->on_fetch_control = on_fetch_control_;
            return s;
        });
    }
    void TearDown() override {
        // The window goes first, while its folder still exists.
        window_.reset();
        std::filesystem::remove_all(dir_);
    }

    void wait_for_idle() { testing::wait_for_idle(*window_); }
    std::string terminal() { return terminal_of(*window_).log->toPlainText().toStdString(); }
    // Lets the GUI thread work until done() holds; false after 20 seconds.
    bool wait_until(const std::function<bool()>& done) {
        // The limit is checked only after done() has failed, so a condition that already holds
        // returns true without any event being processed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::filesystem::path dir_;
    settings::Paths paths_;
    // Shared by the clients of every job, so counts add up over a test: a listing followed by a
    // backtest brings "connect" to 2.
    std::shared_ptr<FakeJournal> journal_ = std::make_shared<FakeJournal>();
    bool authorized_ = true;
    std::set<std::string> hangs_;
    std::map<std::string, std::string> failures_;
    // The link to Telegram; up from the start when empty. The waits for it speak soon.
    std::function<run::Connection()> link_;
    // The first message has two targets, 2110.5 and 2115.5, the second only 2040, while
    // march_settings asks for TP2. The short waits let a test see the notices quickly: a link that
    // comes up after 600 ms is well past the 250 ms of no_network.
    run::SessionHub hub_{[this](const run::ClientSettings&) {
                             auto client = std::make_unique<FakeTelegram>(
                                 journal_, "Gold Room",
                                 std::vector<run::Message>{
                                     {1, at(4, 8, 14), "BUY 2105.50 SL 2100 TP 2110.5 TP 2115.5"},
                                     {2, at(4, 9, 0), "SELL 2050 SL 2060 TP 2040"}});
                             client->authorized = authorized_;
                             client->hangs = hangs_;
                             client->failures = failures_;
                             client->link = link_;
                             return client;
                         },
                         run::ConnectionWaits{.quiet = std::chrono::milliseconds(50),
                                              .no_network = std::chrono::milliseconds(250),
                                              .tick = std::chrono::milliseconds(50)}};
    std::function<void(int)> on_fetch_;
    std::function<void(int, const run::FetchControl&)> on_fetch_control_;
    // Declared after hub_, so it is also destroyed before the hub that its handlers were given.
    std::unique_ptr<OrvexApp> window_;
};

} // namespace orvex::app::testing
