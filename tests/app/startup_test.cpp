/*
 * Checks the notices that stand before the program's start: declining leaves the settings alone,
 * accepting stores a flag, and a stored flag skips the dialog next time. The fixture answers the
 * modal dialog from a timer queued before accept_notices blocks. A last test lists which stored
 * values count as accepted.
 */
#include "app/disclaimer_dialog.h"
#include "app/startup.h"
#include "app/widget_test_support.h"
#include "settings/config.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace orvex::app {
namespace {

namespace fs = std::filesystem;
using testing::settle;

class StartUp : public testing::ProgramFolder {
protected:
    // Runs accept_notices while `act` handles the dialog it shows.
    bool run(Config& cfg, std::function<void(DisclaimerDialog*)> act) {
        shown = false;
        // Queued first, because accept_notices does not return while its dialog is open; the timer
        // fires inside the dialog's event loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<DisclaimerDialog*>(QApplication::activeModalWidget());
            // Null when the notices were skipped; shown then stays false.
            if (dialog != nullptr) {
                shown = true;
                act(dialog);
            }
        });
        const bool accepted = accept_notices(paths, cfg);
        // Without a dialog the timer is still waiting here. It refers to act, which ends with this
        // call, so it has to fire before the return.
        settle();
        return accepted;
    }
    bool shown = false;
};

TEST_F(StartUp, ClosingTheNoticesDeclinesAndWritesNothing) {
    Config cfg = settings::load_config(paths);
    EXPECT_FALSE(run(cfg, [](DisclaimerDialog* d) { d->close(); }));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(fs::exists(base / "orvex_config.json"));

    write_settings(R"({"disclaimer_accepted": false, "api_id": "1"})");
    cfg = settings::load_config(paths);
    EXPECT_FALSE(run(cfg, [](DisclaimerDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }));
    // Read as raw text, since loading it as settings would hide a file that was rewritten with the
    // same values.
    std::ifstream in(base / "orvex_config.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              R"({"disclaimer_accepted": false, "api_id": "1"})");
}

TEST_F(StartUp, AcceptingStoresTheFlagAndTheNextStartSkipsTheNotices) {
    Config cfg = settings::load_config(paths);
    EXPECT_TRUE(run(cfg, [](DisclaimerDialog* d) {
        d->statement_1->setChecked(true);
        d->statement_2->setChecked(true);
        QTest::mouseClick(d->btn_continue, Qt::LeftButton);
    }));
    EXPECT_TRUE(shown);
    Config stored = settings::load_config(paths);
    EXPECT_EQ(stored["disclaimer_accepted"], true);
    EXPECT_EQ(stored["csv_path"], "");

    // The reply would decline, so a true result can come only from skipping the dialog.
    EXPECT_TRUE(run(stored, [](DisclaimerDialog* d) { d->close(); }));
    EXPECT_FALSE(shown);
}

// The flag may hold any JSON value. A list or object counts when it has entries, so [0] is set
// although its one element is 0, while 0.0 and null are not.
TEST(StartUpFlag, OnlyValuesThatCountAsSetSkipTheNotices) {
    struct Case {
        const char* json;
        bool truthy;
    };
    const Case cases[] = {
        {"true", true},       {"1", true},      {"2.5", true}, {R"("yes")", true}, {"[0]", true},
        {R"({"a":1})", true}, {"false", false}, {"0", false},  {"0.0", false},     {R"("")", false},
        {"null", false},      {"[]", false},    {"{}", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_truthy(Config::parse(c.json)), c.truthy) << c.json;
    }
}

} // namespace
} // namespace orvex::app
