/*
 * Tests the way from a saved session to an open Telegram connection: the login dialogue, the hub
 * that lends one client to several users, and the wait for the link. Most tests build a fake
 * client, let a recording listener answer the prompts, and then compare prompts, lines and
 * journalled calls with what is expected. Leases from the hub share its client, which is
 * disconnected when the last lease ends. The timed tests use waits of a few hundred milliseconds,
 * so their limits and the moment the link comes up have to be changed together. The last test
 * covers the real client's error when its library is absent.
 */
#include "run_fakes.h"

#include "run/login.h"
#include "run/session_hub.h"
#include "run/tdlib_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

namespace orvex::run {
namespace {

using testing::FakeJournal;
using testing::FakeTelegram;
using testing::RecordingUi;

// One scripted dialogue. The answers are used up in order and any prompt after them gets "", so a
// short list is how a case cancels. A missing error means that the login succeeded.
struct LoginCase {
    const char* name;
    std::vector<std::string> answers;
    std::optional<std::string> cloud_password;
    std::vector<LogLine> lines;
    std::optional<std::string> error;
    std::vector<std::string> calls;
};

// Cancelling is an empty phone number or code. An empty phone number ends the dialogue before any
// call to the client, and a wrong code is asked for again without requesting a new one. The phone
// number is passed on exactly as typed, leading blank included. The cloud password differs: an
// empty one is sent like any other, and after three repeats the fourth refusal ends the login with
// the client's own text.
TEST(LoginDialogue, AnswersDecideTheOutcome) {
    const std::vector<LoginCase> cases = {
        {"phone cancelled", {}, std::nullopt, {}, "Login cancelled.", {}},
        {"code cancelled",
         {"+49 151 2345"},
         std::nullopt,
         {{"Code sent \u2026", Tag::Warn}},
         "Login cancelled.",
         {"request_login_code:+49 151 2345"}},
        {"right code",
         {" +4915", "12345"},
         std::nullopt,
         {{"Code sent \u2026", Tag::Warn}, {"Login successful.", Tag::Win}},
         std::nullopt,
         {"request_login_code: +4915", "sign_in_code: +4915/12345"}},
        {"wrong code, then the right one",
         {"+4915", "999", "12345"},
         std::nullopt,
         {{"Code sent \u2026", Tag::Warn},
          {"PHONE_CODE_INVALID Enter it again.", Tag::Warn},
          {"Login successful.", Tag::Win}},
         std::nullopt,
         {"request_login_code:+4915", "sign_in_code:+4915/999", "sign_in_code:+4915/12345"}},
        {"wrong code, then the prompt cancelled",
         {"+4915", "999"},
         std::nullopt,
         {{"Code sent \u2026", Tag::Warn}, {"PHONE_CODE_INVALID Enter it again.", Tag::Warn}},
         "Login cancelled.",
         {"request_login_code:+4915", "sign_in_code:+4915/999"}},
        {"cloud password",
         {"+4915", "12345", "s3cret"},
         "s3cret",
         {{"Code sent \u2026", Tag::Warn},
          {"2FA detected \u2026", Tag::Warn},
          {"Login successful.", Tag::Win}},
         std::nullopt,
         {"request_login_code:+4915", "sign_in_code:+4915/12345", "sign_in_password:s3cret"}},
        {"empty cloud password is sent, four times at most",
         {"+4915", "12345"},
         "s3cret",
         {{"Code sent \u2026", Tag::Warn},
          {"2FA detected \u2026", Tag::Warn},
          {"PASSWORD_HASH_INVALID Enter it again.", Tag::Warn},
          {"PASSWORD_HASH_INVALID Enter it again.", Tag::Warn},
          {"PASSWORD_HASH_INVALID Enter it again.", Tag::Warn}},
         "PASSWORD_HASH_INVALID",
         {"request_login_code:+4915", "sign_in_code:+4915/12345", "sign_in_password",
          "sign_in_password", "sign_in_password", "sign_in_password"}},
    };
    // Client, journal and listener are new for each case, so no answers or calls carry over from
    // the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto journal = std::make_shared<FakeJournal>();
        FakeTelegram client(journal, "G", {});
        client.authorized = false;
        client.cloud_password = c.cloud_password;
        RecordingUi ui;
        for (const auto& a : c.answers) {
            ui.answer(a);
        }
        std::optional<std::string> error;
        try {
            _do_login(client, ui);
        } catch (const TelegramError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ui.lines(), c.lines);
        // The whole list is compared, order included, so an extra request for a code would fail
        // the case as much as a missing one.
        EXPECT_EQ(journal->calls, c.calls);
    }
}

// The client counts as authorised here, yet the dialogue still runs: _do_login does not ask
// whether a login is needed, so that check belongs to its caller. Of the three prompts just the
// cloud password is marked secret.
TEST(LoginDialogue, PromptsTitlesAndMasking) {
    auto journal = std::make_shared<FakeJournal>();
    FakeTelegram client(journal, "G", {});
    client.cloud_password = "pw";
    RecordingUi ui;
    for (const char* a : {"+1", "12345", "pw"}) {
        ui.answer(a);
    }
    _do_login(client, ui);
    const auto prompts = ui.prompts();
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(prompts[0].title, "ORVEX Login");
    EXPECT_EQ(prompts[0].prompt, "Phone number (+ ...):");
    EXPECT_FALSE(prompts[0].secret);
    EXPECT_EQ(prompts[1].prompt, "Verification code:");
    EXPECT_FALSE(prompts[1].secret);
    EXPECT_EQ(prompts[2].title, "ORVEX 2FA");
    EXPECT_EQ(prompts[2].prompt, "Cloud password:");
    EXPECT_TRUE(prompts[2].secret);
}

// Builds a hub whose clients write to one journal. The journal is shared, so it can still be read
// after the hub has dropped a client.
struct HubFixture {
    std::shared_ptr<FakeJournal> journal = std::make_shared<FakeJournal>();
    // Read when a client is created, which happens in acquire, so a test has to set it before its
    // first lease.
    bool authorized = true;
    // The factory keeps a pointer to this fixture, so the fixture must stay where it was built and
    // outlive the use of the hub.
    SessionHub hub{[this](const ClientSettings&) {
        ++journal->created;
        auto client = std::make_unique<FakeTelegram>(journal, "G", std::vector<Message>{});
        client->authorized = authorized;
        return client;
    }};
};

// Two leases taken together get the same client, and opening the second does not connect again.
// Releasing the first must leave the connection up for the other one; the second release closes
// it.
TEST(SessionHub, OneClientForAllUsersClosedByTheLast) {
    HubFixture f;
    RecordingUi ui;
    auto run = f.hub.acquire({});
    auto listing = f.hub.acquire({});
    run->open(ui);
    listing->open(ui);
    EXPECT_EQ(f.journal->created, 1);
    EXPECT_EQ(f.journal->count("connect"), 1);
    run->release();
    EXPECT_EQ(f.journal->count("disconnect"), 0);
    listing->release();
    EXPECT_EQ(f.journal->count("disconnect"), 1);
    EXPECT_TRUE(ui.prompts().empty());
    EXPECT_TRUE(ui.lines().empty());

    // After the last release the old client is finished with. A new lease makes a second client,
    // already in acquire and without open being called.
    auto next = f.hub.acquire({});
    EXPECT_EQ(f.journal->created, 2);
}

// The first user's prompt blocks until the test answers it; the second user meanwhile waits
// for the outcome of that dialogue instead of opening its own.
class BlockingUi : public RecordingUi {
public:
    // Can be set just once, so a second prompt for the phone number in the same dialogue would
    // throw instead of passing unnoticed.
    std::promise<void> asked;
    std::shared_future<std::string> reply;
    std::string ask(const std::string& title, const std::string& prompt, bool secret) override {
        // Called for its record of the prompt; its answer is dropped. Its lock is free again
        // before the wait for the reply, so the prompts can be read meanwhile.
        RecordingUi::ask(title, prompt, secret);
        if (prompt == "Phone number (+ ...):") {
            asked.set_value();
            return reply.get();
        }
        // The code that FakeTelegram accepts unless told otherwise, so the dialogue goes on to
        // success once the phone number is given.
        return "12345";
    }
};

// Both users have to see the same result, whether the one dialogue succeeds or is cancelled, and
// the second must not be prompted itself. In the signed-in pass a single login code is requested
// for the two of them; in the cancelled pass none is.
TEST(SessionHub, ConcurrentUsersShareOneLoginDialogue) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "signed in");
        HubFixture f;
        f.authorized = false;
        std::promise<std::string> reply;
        BlockingUi first;
        first.reply = reply.get_future().share();
        RecordingUi second;
        auto lease_a = f.hub.acquire({});
        auto lease_b = f.hub.acquire({});
        std::optional<std::string> error_a, error_b;
        std::thread a([&] {
            try {
                lease_a->open(first);
            } catch (const TelegramError& e) {
                error_a = e.what();
            }
        });
        // Waits until the first user is inside the phone prompt, so that it is certain which of
        // the two owns the dialogue.
        first.asked.get_future().wait();
        std::thread b([&] {
            try {
                lease_b->open(second);
            } catch (const TelegramError& e) {
                error_b = e.what();
            }
        });
        // Gives the second user time to reach the hub and wait there while the prompt is still
        // open.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // An empty reply cancels the dialogue for both users; "+1" lets it go on to the code.
        reply.set_value(cancel ? "" : "+1");
        a.join();
        b.join();
        const std::optional<std::string> expected =
            cancel ? std::optional<std::string>("Login cancelled.") : std::nullopt;
        EXPECT_EQ(error_a, expected);
        EXPECT_EQ(error_b, expected);
        EXPECT_TRUE(second.prompts().empty());
        EXPECT_EQ(f.journal->count("request_login_code:+1"), cancel ? 0 : 1);
    }
}

// While the link is down nothing is asked: the wait tells the state and the time waited, then
// plainly that there is no connection, and the phone number is asked only once the link is up.
TEST(SessionHub, TheLinkComesBeforeThePhoneNumber) {
    using namespace std::chrono;
    // The link comes up after 450 ms, later than both limits below: the state is told from about
    // 50 ms, the missing connection from about 250 ms, and the link is then up at 450 ms. Moving
    // it below 250 ms would leave no time for the second message.
    const auto up_at = steady_clock::now() + milliseconds(450);
    std::atomic<bool> asked_while_down{false};
    auto journal = std::make_shared<FakeJournal>();
    SessionHub hub(
        [&](const ClientSettings&) {
            auto client = std::make_unique<FakeTelegram>(journal, "G", std::vector<Message>{});
            client->authorized = false;
            // Captures the moment by value, because the function is kept inside the client and
            // called again on each look at the link.
            client->link = [up_at] {
                return steady_clock::now() < up_at ? Connection::Connecting : Connection::Ready;
            };
            return client;
        },
        ConnectionWaits{
            .quiet = milliseconds(50), .no_network = milliseconds(250), .tick = milliseconds(50)});
    class WatchingUi : public RecordingUi {
    public:
        WatchingUi(steady_clock::time_point up, std::atomic<bool>& early)
            : up_(up), early_(early) {}
        std::string ask(const std::string& title, const std::string& prompt, bool secret) override {
            // Once set it stays set, so one early prompt is enough to fail the test even if later
            // ones come in time.
            early_ = early_ || steady_clock::now() < up_;
            return RecordingUi::ask(title, prompt, secret);
        }

    private:
        steady_clock::time_point up_;
        std::atomic<bool>& early_;
    } ui(up_at, asked_while_down);
    // No answer is queued, so the phone prompt gets "" and the login is cancelled. The error
    // therefore also shows that the dialogue was reached, and the single prompt below is the one
    // for the phone number.
    EXPECT_THROW(hub.acquire({})->open(ui), TelegramError) << "the prompt is left empty";
    EXPECT_FALSE(asked_while_down);
    ASSERT_EQ(ui.prompts().size(), 1u);
    // The whole wait lasts less than a second, so the time shown stays at 0:00 in both messages.
    EXPECT_TRUE(ui.progress_said("  Telegram: connecting \u2026 0:00"));
    EXPECT_TRUE(ui.progress_said("No connection to Telegram: check the network. Still trying "
                                 "\u2026 0:00"));
    const auto reports = ui.progress_reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().line.text, "  Telegram: connected.");
    for (const Progress& p : reports) {
        EXPECT_EQ(p.stage, Stage::Connection);
    }
}

// Nobody to answer a sign-in (a command in a script): it fails at once, not after the link; a
// signed-in session waits for the link only as long as it is given.
TEST(SessionHub, WithoutALinkASignInNobodyCanAnswerFailsAtOnceAndAWaitEnds) {
    using namespace std::chrono;
    class NobodyThere : public RecordingUi {
    public:
        bool can_ask() const override { return false; }
        // Its text is what the signed-out pass expects, which proves that the error came from the
        // attempt to ask and not from the wait for the link.
        std::string ask(const std::string&, const std::string&, bool) override {
            throw TelegramError("nobody to answer");
        }
    };
    for (const bool authorized : {false, true}) {
        SCOPED_TRACE(authorized ? "signed in" : "not signed in");
        auto journal = std::make_shared<FakeJournal>();
        SessionHub hub(
            [&](const ClientSettings&) {
                auto client = std::make_unique<FakeTelegram>(journal, "G", std::vector<Message>{});
                client->authorized = authorized;
                client->link = [] { return Connection::WaitingForNetwork; };
                return client;
            },
            ConnectionWaits{.give_up = milliseconds(300)});
        NobodyThere ui;
        const auto started = steady_clock::now();
        try {
            hub.acquire({})->open(ui);
            ADD_FAILURE() << "opened without a link";
        } catch (const TelegramError& e) {
            EXPECT_EQ(std::string(e.what()),
                      authorized ? "No connection to Telegram after 1 s: check the network."
                                 : "nobody to answer")
                << e.what();
        }
        // One check for both passes: signed out, the failure must come in less than 300 ms; signed
        // in, it must take at least that long.
        EXPECT_EQ(steady_clock::now() - started < milliseconds(300), !authorized);
    }
}

// Seconds are written as minutes and two-digit seconds: 5 gives 0:05, 75 gives 1:15 and 610 gives
// 10:10. Once the wait is too long the state no longer matters, and connecting and waiting for the
// network get the same warning.
TEST(ConnectionWait, LinesTellTheStateAndTheTimeWaited) {
    using std::chrono::seconds;
    struct Case {
        Connection state;
        long waited;
        bool too_long;
        LogLine line;
    };
    for (const Case& c : {
             Case{Connection::WaitingForNetwork,
                  5,
                  false,
                  {"  Telegram: waiting for the network \u2026 0:05", Tag::Dim}},
             Case{Connection::Connecting,
                  75,
                  false,
                  {"  Telegram: connecting \u2026 1:15", Tag::Dim}},
             Case{Connection::ConnectingToProxy,
                  9,
                  false,
                  {"  Telegram: connecting to the proxy \u2026 0:09", Tag::Dim}},
             Case{Connection::Connecting,
                  45,
                  true,
                  {"No connection to Telegram: check the network. Still trying \u2026 0:45",
                   Tag::Warn}},
             Case{Connection::WaitingForNetwork,
                  610,
                  true,
                  {"No connection to Telegram: check the network. Still trying \u2026 10:10",
                   Tag::Warn}},
         }) {
        EXPECT_EQ(lines::connection_wait(c.state, seconds(c.waited), c.too_long), c.line);
    }
}

TEST(SessionHub, AuthorisedSessionNeedsNoPrompt) {
    HubFixture f;
    RecordingUi ui;
    // The lease is a temporary that ends with this statement. As the sole user it closes the
    // client, which is why one disconnect is expected below without a call to release.
    f.hub.acquire({})->open(ui);
    EXPECT_TRUE(ui.prompts().empty());
    EXPECT_TRUE(ui.lines().empty());
    EXPECT_TRUE(ui.progress_reports().empty()) << "a link that is up says nothing";
    EXPECT_EQ(f.journal->count("disconnect"), 1);
}

// The directory is just a path that the test does not create, so loading the library has to fail
// in the constructor. The message must hold the full path, to tell the user which file was looked
// for.
TEST(TdlibClient, MissingLibraryNamesTheFile) {
    const auto dir = std::filesystem::temp_directory_path() / "orvex_no_tdjson";
    try {
        TdlibClient client(ClientSettings{
            dir / "sessions" / "orvex_session", 1, "0123456789", dir / "libtdjson.so", {}});
        ADD_FAILURE() << "created a client without the library";
    } catch (const TelegramError& e) {
        EXPECT_NE(std::string(e.what()).find((dir / "libtdjson.so").string()), std::string::npos)
            << e.what();
    }
}

} // namespace
} // namespace orvex::run
