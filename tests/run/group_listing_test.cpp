/*
 * Checks what the group listing prints and how it ends, with a scripted account in place of
 * Telegram. A Listing holds the account's dialogs, login state and failures, runs the listing as a
 * job and returns the transcript. The tests compare that text, and some also ask the journal and
 * the listener whether the client was disconnected and the end of the job announced. The
 * credential rules are tested directly, without a job.
 */
#include "run_fakes.h"

#include "run/group_listing.h"
#include "run/run_job.h"

#include <gtest/gtest.h>

namespace orvex::run {
namespace {

using testing::FakeJournal;
using testing::FakeTelegram;
using testing::RecordingUi;

const std::string FRAME = "  +------------------------------------------------------------------+";

// A valid set of credentials that a test can spoil one field at a time.
settings::Config credentials() {
    settings::Config cfg;
    cfg["api_id"] = "12345";
    cfg["api_hash"] = "0123456789abcdef";
    cfg["session_name"] = "/nonexistent/sessions/orvex_session";
    return cfg;
}

// The hub's factory captures this, so a Listing has to stay where it was built. The fields the
// factory reads are declared ahead of the hub, so they are built before it and destroyed after it.
struct Listing {
    std::shared_ptr<FakeJournal> journal = std::make_shared<FakeJournal>();
    std::vector<Dialog> dialogs;
    std::map<std::string, std::string> failures;
    bool authorized = true;
    // The client gets copies of these fields when the hub asks for it, so a test has to set them
    // before run().
    SessionHub hub{[this](const ClientSettings&) {
        auto client = std::make_unique<FakeTelegram>(journal, "G", std::vector<Message>{}, dialogs);
        client->failures = failures;
        client->authorized = authorized;
        return client;
    }};
    RecordingUi ui;

    std::string run() {
        const auto paths = settings::Paths::in("/nonexistent");
        const ClientSettings client =
            client_settings(settings::read_run_settings(credentials(), paths).settings, paths);
        RunJob job;
        // The job refers to the local client settings by reference, so join() has to come before
        // they go out of scope, and before the transcript is read.
        job.start(ui, [&](std::stop_token stop) { _run_list_groups(hub, client, ui, stop); });
        job.join();
        return ui.transcript();
    }
};

TEST(GroupListing, SortsByFoldedNameAndFormsIds) {
    Listing l;
    // Six of these eight are listed: Alice is neither group nor channel, and the last has id 0.
    // The nameless one sorts first and is shown as a question mark. The names straße and STRASSE
    // fold to the same text and keep their input order.
    l.dialogs = {
        {"beta", EntityKind::Supergroup, 1234567890},
        {"Gold Room", EntityKind::BroadcastChannel, 77},
        {"Alice", EntityKind::Other, 5},
        {"Alpha", EntityKind::BasicGroup, 4242},
        {"", EntityKind::Supergroup, 4242},
        {"straße", EntityKind::Supergroup, 1},
        {"STRASSE", EntityKind::Supergroup, 2},
        {"no id", EntityKind::Supergroup, 0},
    };
    // Supergroups and channels get -100 in front of their digits, so 77 becomes -10077, while a
    // basic group keeps its plain id. That tells the two dialogs with id 4242 apart.
    EXPECT_EQ(l.run(), "\n" + FRAME +
                           "  <dim>\n"
                           "  |  YOUR TELEGRAM GROUPS & CHANNELS  <header>\n" +
                           FRAME +
                           "  <dim>\n"
                           "  |  GROUP    ID: -1004242              [?]  <info>\n"
                           "  |  GROUP    ID: 4242                  [Alpha]  <info>\n"
                           "  |  GROUP    ID: -1001234567890        [beta]  <info>\n"
                           "  |  CHANNEL   ID: -10077                [Gold Room]  <info>\n"
                           "  |  GROUP    ID: -1001                 [straße]  <info>\n"
                           "  |  GROUP    ID: -1002                 [STRASSE]  <info>\n" +
                           FRAME +
                           "  <dim>\n"
                           "  6 entries found. Paste the ID into the 'Group' tab.  <warn>\n");
    EXPECT_EQ(l.journal->count("disconnect"), 1);
    EXPECT_EQ(l.ui.finished_count(), 1);
}

TEST(GroupListing, AccountWithoutGroups) {
    Listing l;
    l.dialogs = {{"Bob", EntityKind::Other, 9}};
    EXPECT_EQ(l.run(),
              "\n" + FRAME + "  <dim>\n  |  YOUR TELEGRAM GROUPS & CHANNELS  <header>\n" + FRAME +
                  "  <dim>\n" + FRAME +
                  "  <dim>\n  0 entries found. Paste the ID into the 'Group' tab.  <warn>\n");
}

TEST(GroupListing, FailuresEndWithErrorLineAndDisconnect) {
    struct Case {
        const char* failing;
        std::string tail;
        int lines;
    };
    // The count is of log entries, not printed lines: the opening newline shares an entry with the
    // first frame. A failed connect leaves the error alone, a failed list_dialogs adds it to three
    // heading entries, and a failed disconnect adds it to the five entries of an empty listing.
    for (const Case& c : {Case{"connect", "Error: network down  <loss>\n", 1},
                          Case{"list_dialogs", "Error: network down  <loss>\n", 4},
                          Case{"disconnect", "Error: network down  <loss>\n", 6}}) {
        SCOPED_TRACE(c.failing);
        Listing l;
        l.failures[c.failing] = "network down";
        const std::string out = l.run();
        EXPECT_TRUE(out.ends_with(c.tail)) << out;
        EXPECT_EQ(l.ui.lines().size(), static_cast<std::size_t>(c.lines));
        // The fake journals a call before failing it, so a disconnect that fails is counted as
        // well.
        EXPECT_EQ(l.journal->count("disconnect"), 1);
        EXPECT_EQ(l.ui.finished_count(), 1);
    }
}

TEST(GroupListing, CancelledLoginIsReported) {
    Listing l;
    // No answer is queued, so a prompt gets an empty string, which ends the login.
    l.authorized = false;
    EXPECT_EQ(l.run(), "Error: Login cancelled.  <loss>\n");
    // A request with an empty phone number would be journaled under the bare name, which is what
    // this count looks for.
    EXPECT_EQ(l.journal->count("request_login_code"), 0);
}

TEST(GroupListing, CredentialCheck) {
    using settings::credentials_look_valid;
    settings::Config cfg = credentials();
    EXPECT_TRUE(credentials_look_valid(cfg));
    cfg["api_hash"] = "";
    EXPECT_FALSE(credentials_look_valid(cfg));
    // Starting again from valid credentials leaves api_id as the only thing wrong.
    cfg = credentials();
    cfg["api_id"] = "12a";
    EXPECT_FALSE(credentials_look_valid(cfg));
}

} // namespace
} // namespace orvex::run
