// The real TDLib client code over the scripted stand-in library (tests/tdstub).
#include "fake_services.h"
#include "run_fakes.h"

#include "run/backtest_run.h"
#include "run/login.h"
#include "run/run_job.h"
#include "run/session_hub.h"
#include "run/tdlib_client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dlfcn.h>
#include <filesystem>
#include <thread>

namespace orvex::run {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::RecordingUi;

constexpr std::int64_t GROUP = -1001234567890;
constexpr std::int64_t DAY = 86400;
constexpr std::int64_t MAR1 = 1709251200; // 2024-03-01 00:00 UTC

json formatted(const std::string& text) { return {{"@type", "formattedText"}, {"text", text}}; }

json text_content(const std::string& text) {
    return {{"@type", "messageText"}, {"text", formatted(text)}};
}

// Message id n (server id), one an hour from MAR1, with text "m<n>".
json message(std::int64_t id) {
    return {{"id", id},
            {"date", MAR1 + id * 3600},
            {"content", text_content("m" + std::to_string(id))}};
}

json messages(std::int64_t first, std::int64_t last, std::int64_t skip_every = 0) {
    json out = json::array();
    for (std::int64_t id = first; id <= last; ++id) {
        if (skip_every == 0 || id % skip_every != 0) {
            out.push_back(message(id));
        }
    }
    return out;
}

json group(json msgs, json extra = json::object()) {
    json chat = {{"id", GROUP}, {"title", "Gold Room"}, {"messages", std::move(msgs)}};
    chat.update(extra);
    return chat;
}

std::vector<std::int64_t> ids_of(const json& msgs) {
    std::vector<std::int64_t> out;
    for (const json& m : msgs) {
        out.push_back(m["id"].get<std::int64_t>());
    }
    return out;
}

class StubTelegram : public ::testing::Test {
protected:
    void SetUp() override {
        handle_ = dlopen(ORVEX_TDSTUB, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        execute_ = reinterpret_cast<const char* (*)(const char*)>(dlsym(handle_, "td_execute"));
        dir_ = fs::temp_directory_path() / ("orvex_tdstub_" + std::to_string(::getpid()));
        settings_.session_path = dir_ / "sessions" / "orvex_session";
        settings_.api_id = 12345;
        settings_.api_hash = "0123456789abcdef";
        settings_.library_path = ORVEX_TDSTUB;
    }
    void TearDown() override {
        fs::remove_all(dir_);
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }

    json execute(const json& request) { return json::parse(execute_(request.dump().c_str())); }
    void scenario(json s) { execute({{"@type", "stubReset"}, {"scenario", std::move(s)}}); }
    // The requests of one type that the library received.
    std::vector<json> requests(const std::string& type) {
        std::vector<json> out;
        const json journal = execute({{"@type", "stubJournal"}});
        for (const json& r : journal["requests"]) {
            if (r.value("@type", "") == type) {
                out.push_back(r);
            }
        }
        return out;
    }

    std::unique_ptr<TdlibClient> connected() {
        auto client = std::make_unique<TdlibClient>(settings_);
        client->connect();
        return client;
    }

    std::vector<Message> read(TelegramClient& client, std::optional<std::int64_t> start = {},
                              std::int64_t chat = GROUP) {
        std::vector<Message> out;
        std::optional<engine::Timestamp> from;
        if (start) {
            from = engine::Timestamp(std::chrono::seconds(*start));
        }
        client.iterate_messages(chat, from, [&](const Message& m) {
            out.push_back(m);
            return true;
        });
        return out;
    }

    static std::vector<std::int64_t> ids(const std::vector<Message>& read) {
        std::vector<std::int64_t> out;
        for (const Message& m : read) {
            out.push_back(m.id);
        }
        return out;
    }

    void* handle_ = nullptr;
    const char* (*execute_)(const char*) = nullptr;
    fs::path dir_;
    ClientSettings settings_;
};

TEST_F(StubTelegram, EveryMessageOnceInOrderWhateverThePageSizes) {
    struct Case {
        unsigned seed;
        bool short_pages;
        int empty_every;
        std::int64_t skip_every; // deleted messages
    };
    for (const Case c :
         {Case{1, true, 0, 0}, Case{2, true, 7, 13}, Case{3, false, 3, 5}, Case{4, true, 4, 0}}) {
        SCOPED_TRACE(c.seed);
        const json all = messages(1, 600, c.skip_every);
        scenario(
            {{"seed", c.seed},
             {"chats",
              {group(all, {{"short_pages", c.short_pages}, {"empty_every", c.empty_every}})}}});
        auto client = connected();
        EXPECT_EQ(ids(read(*client)), ids_of(all));
        // From a start day: the first message of that day on.
        const std::vector<std::int64_t> from_day = ids(read(*client, MAR1 + 10 * DAY));
        ASSERT_FALSE(from_day.empty());
        EXPECT_EQ(from_day.front(), c.skip_every == 5 ? 241 : 240);
        EXPECT_EQ(from_day.back(), ids_of(all).back());
        EXPECT_EQ(from_day.size(),
                  static_cast<std::size_t>(std::count_if(
                      all.begin(), all.end(), [](const json& m) { return m["id"] >= 240; })));
        client->disconnect();
    }
}

TEST_F(StubTelegram, ContentKindsEditsAndForwards) {
    json msgs = json::array();
    const auto add = [&](json content, json extra = json::object()) {
        json m = {{"id", msgs.size() + 1}, {"date", MAR1 + 60 * msgs.size()}, {"content", content}};
        m.update(extra);
        msgs.push_back(m);
    };
    add(text_content("BUY 2000"));
    for (const char* kind : {"messagePhoto", "messageVideo", "messageDocument", "messageAnimation",
                             "messageAudio", "messageVoiceNote"}) {
        add({{"@type", kind}, {"caption", formatted(std::string("caption of ") + kind)}});
    }
    add({{"@type", "messageChatAddMembers"}, {"member_user_ids", {1}}});
    add({{"@type", "messageSticker"}});
    add(text_content("SELL 2050 (edited)"), {{"edit_date", MAR1 + 3600}});
    add(text_content("forwarded"),
        {{"forward_info", {{"@type", "messageForwardInfo"}, {"date", MAR1 - DAY}}}});
    scenario({{"chats", {group(msgs)}}});
    auto client = connected();
    const std::vector<Message> got = read(*client);
    ASSERT_EQ(got.size(), msgs.size());
    EXPECT_EQ(got[0].text, "BUY 2000");
    EXPECT_EQ(got[1].text, "caption of messagePhoto");
    EXPECT_EQ(got[6].text, "caption of messageVoiceNote");
    EXPECT_EQ(got[7].text, std::nullopt);
    EXPECT_EQ(got[8].text, std::nullopt);
    EXPECT_EQ(got[9].text, "SELL 2050 (edited)");
    ASSERT_TRUE(got[9].edited);
    EXPECT_EQ(got[9].edited->time_since_epoch(), std::chrono::seconds(MAR1 + 3600));
    EXPECT_FALSE(got[0].edited);
    EXPECT_EQ(got[10].text, "forwarded");
    EXPECT_EQ(got[10].date.time_since_epoch(), std::chrono::seconds(MAR1 + 600));
}

TEST_F(StubTelegram, RerunReadsMessagesNewerThanTheLastKnownOne) {
    // The chat state is kept between runs; TDLib moves its last message only for open chats,
    // and here only a few requests after openChat.
    scenario({{"chats", {group(messages(1, 300), {{"open_lag", 3}})}}});
    {
        auto client = connected();
        EXPECT_EQ(read(*client).size(), 300u);
    }
    execute({{"@type", "stubAddMessages"}, {"chat_id", GROUP}, {"messages", messages(301, 450)}});
    auto client = connected();
    const std::vector<std::int64_t> got = ids(read(*client, MAR1 + 5 * DAY));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), 120);
    EXPECT_EQ(got.back(), 450);
    EXPECT_EQ(got.size(), 331u);
    // Opened before reading, closed afterwards, also when reading fails.
    EXPECT_EQ(requests("openChat").size(), 2u);
    scenario({{"chats", {group(messages(1, 50), {{"breaks", {{{"after", 20}}}}})}}});
    client = connected();
    EXPECT_THROW(read(*client), TelegramError);
    client->disconnect();
    EXPECT_EQ(requests("openChat").size(), 1u);
    EXPECT_EQ(requests("closeChat").size(), 1u);
}

TEST_F(StubTelegram, NullLastMessageStillReadsTheChat) {
    scenario({{"chats", {group(messages(1, 120), {{"last_message_null", true}})}}});
    auto client = connected();
    const auto first = client->first_message(GROUP);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(read(*client).size(), 120u);

    scenario({{"chats", {group(json::array(), {{"last_message_null", true}})}}});
    client = connected();
    EXPECT_FALSE(client->first_message(GROUP));
    EXPECT_TRUE(read(*client).empty());
}

TEST_F(StubTelegram, BreaksInTheStoredChain) {
    struct Case {
        const char* name;
        json chain_break;
        bool completes;
    };
    const Case cases[] = {
        {"transient", {{"after", 250}, {"empty_answers", 3}}, true},
        {"passed from the next id", {{"after", 250}, {"next_id_recovers", true}}, true},
        {"persistent", {{"after", 250}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scenario({{"chats", {group(messages(1, 400), {{"breaks", {c.chain_break}}})}}});
        auto client = connected();
        std::vector<Message> got;
        try {
            client->iterate_messages(GROUP, std::nullopt, [&](const Message& m) {
                got.push_back(m);
                return true;
            });
            EXPECT_TRUE(c.completes);
            EXPECT_EQ(got.size(), 400u);
        } catch (const TelegramError& e) {
            EXPECT_FALSE(c.completes) << e.what();
            EXPECT_EQ(got.size(), 250u);
            EXPECT_STREQ(e.what(), "Telegram returned no messages after message 250 although the "
                                   "chat's last message is 400. The results would be "
                                   "incomplete; try again later.");
        }
    }
}

TEST_F(StubTelegram, ChatFoundOnlyAfterLoadingTheChatList) {
    json chats = json::array();
    for (int i = 1; i <= 5; ++i) {
        chats.push_back({{"id", -1000000000000 - i}, {"title", "other " + std::to_string(i)}});
    }
    chats.push_back(group(messages(1, 10), {{"loaded", false}}));
    scenario({{"chats", chats}, {"chat_page", 2}});
    auto client = connected();
    const Entity entity = client->resolve_entity(GROUP);
    EXPECT_EQ(entity.chat_id, GROUP);
    EXPECT_EQ(entity.title, "Gold Room");
    EXPECT_GE(requests("loadChats").size(), 4u);
    EXPECT_EQ(read(*client).size(), 10u);

    scenario({{"chats", chats}});
    client = connected();
    try {
        client->resolve_entity(-1009999999999);
        ADD_FAILURE() << "resolved a chat the account does not have";
    } catch (const TelegramError& e) {
        EXPECT_STREQ(e.what(), "Chat not found (Group ID -1009999999999)");
    }
}

TEST_F(StubTelegram, UpgradedBasicGroupContinuesInTheSupergroup) {
    json basic = {{"id", -555},
                  {"title", "Old Room"},
                  {"type", {{"@type", "chatTypeBasicGroup"}, {"basic_group_id", 555}}},
                  {"upgraded_to_supergroup_id", 777},
                  {"messages", messages(1, 30)}};
    json super = {{"id", -1000000000777}, {"title", "Old Room"}, {"messages", messages(31, 60)}};
    scenario({{"chats", {basic, super}}});
    auto client = connected();
    EXPECT_EQ(client->resolve_entity(555).chat_id, -555);
    std::vector<std::string> status;
    const CallScope scope({}, [&](const std::string& line) { status.push_back(line); });
    const std::vector<std::int64_t> got = ids(read(*client, std::nullopt, -555));
    EXPECT_EQ(got.size(), 60u);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    EXPECT_EQ(status, std::vector<std::string>{"  The group was upgraded to a supergroup; reading "
                                               "on in it (ID -1000000000777) \u2026"});
}

TEST_F(StubTelegram, FloodWaitIsShownAndWaitedOut) {
    scenario({{"chats", {group(messages(1, 150))}},
              {"flood", {{"getChatHistory", {{"times", 1}, {"retry_after", 1}}}}}});
    auto client = connected();
    std::vector<std::string> status;
    const CallScope scope({}, [&](const std::string& line) { status.push_back(line); });
    EXPECT_EQ(read(*client).size(), 150u);
    EXPECT_EQ(status, std::vector<std::string>{
                          "  Telegram's flood limit: waiting 1 s before asking again \u2026"});

    scenario({{"chats", {group(messages(1, 150))}},
              {"flood", {{"getChatHistory", {{"times", 1}, {"retry_after", 3600}}}}}});
    client = connected();
    try {
        read(*client);
        ADD_FAILURE() << "waited an hour";
    } catch (const TelegramError& e) {
        EXPECT_STREQ(e.what(), "Telegram's flood limit: it asks to wait 3600 s before the next "
                               "request. Try again later.");
    }
}

TEST_F(StubTelegram, OfflineWaitEndsSoonAfterStop) {
    scenario({{"chats", {group(messages(1, 10))}}, {"offline", true}});
    auto client = connected();
    std::stop_source stop;
    std::vector<std::string> status;
    std::mutex mu;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2600));
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    {
        const CallScope scope(stop.get_token(), [&](const std::string& line) {
            std::lock_guard lock(mu);
            status.push_back(line);
        });
        EXPECT_THROW(client->resolve_entity(GROUP), Stopped);
    }
    // No time-out ends this wait: only the stop does, long before one would.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(status, std::vector<std::string>{"  Telegram: waiting for the network \u2026"});
    // Closing answers what was left pending and frees the session.
    client->disconnect();
    EXPECT_EQ(requests("close").size(), 1u);
}

// Offline, the run waits for the link to Telegram, saying so, and asks nothing: a stop ends it
// soon, signed in or not, and a run that never said it was connected does not say that it
// disconnected.
TEST_F(StubTelegram, StoppingTheRunJobEndsItsWaitForTheNetworkAndAbortsTheRun) {
    for (const bool authorized : {true, false}) {
        SCOPED_TRACE(authorized);
        scenario(
            {{"chats", {group(messages(1, 10))}}, {"offline", true}, {"authorized", authorized}});
        testing::FakeServices services;
        services.series = {
            testing::minute_candles(engine::Timestamp(std::chrono::seconds(MAR1)),
                                    engine::Timestamp(std::chrono::seconds(MAR1 + DAY)))};
        SessionHub hub(make_tdlib_client, ConnectionWaits{std::chrono::milliseconds(100),
                                                          std::chrono::milliseconds(600),
                                                          std::chrono::milliseconds(100)});
        RecordingUi ui;
        ui.answer("+49 151 2345");
        RunInputs in;
        in.paths = settings::Paths::in(dir_);
        in.paths.tdjson = ORVEX_TDSTUB;
        in.settings.api_id = settings_.api_id;
        in.settings.api_hash = settings_.api_hash;
        in.settings.session_path = settings_.session_path;
        in.settings.group_id = GROUP;
        RunOutcome outcome = RunOutcome::Completed;
        RunJob job;
        job.start(ui, [&](std::stop_token stop) {
            RunContext ctx{hub, services, ui, std::move(stop)};
            outcome = _run_backtest(ctx, in).outcome;
        });
        EXPECT_TRUE(ui.progress_said("  Telegram: waiting for the network \u2026 0:00",
                                     std::chrono::seconds(5)));
        EXPECT_TRUE(ui.progress_said(
            "No connection to Telegram: check the network. Still trying \u2026 0:0",
            std::chrono::seconds(5)));
        const auto stopped_at = std::chrono::steady_clock::now();
        job.request_stop();
        job.join();
        EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, std::chrono::seconds(3));
        EXPECT_EQ(outcome, RunOutcome::Aborted);
        EXPECT_TRUE(ui.prompts().empty()) << "no phone number while the link is down";
        EXPECT_TRUE(requests("setAuthenticationPhoneNumber").empty());
        const std::string out = ui.transcript();
        EXPECT_EQ(out.find("Connected."), std::string::npos) << out;
        EXPECT_EQ(out.find("  Telegram disconnected."), std::string::npos) << out;
        EXPECT_TRUE(out.ends_with("\n[!] BACKTEST ABORTED. No results saved.  <loss>\n")) << out;
        EXPECT_EQ(out.find("Error: "), std::string::npos) << out;
    }
}

TEST_F(StubTelegram, RemoteSignOutClosesTheSession) {
    const std::string closed = "The Telegram session was closed (signed out on another device "
                               "or by Telegram). Sign in again.";
    // Pending requests are answered 401 "Unauthorized" ...
    scenario({{"chats", {group(messages(1, 500))}}, {"sign_out_after", 4}});
    auto client = connected();
    try {
        read(*client);
        ADD_FAILURE() << "read on after the sign-out";
    } catch (const TelegramError& e) {
        EXPECT_EQ(e.what(), closed);
    }
    EXPECT_FALSE(client->is_authorized());
    client->disconnect();

    // ... and requests after it are aborted.
    scenario({{"chats", {group(messages(1, 500))}}});
    client = connected();
    std::size_t seen = 0;
    try {
        client->iterate_messages(GROUP, std::nullopt, [&](const Message&) {
            if (++seen == 150) {
                execute({{"@type", "stubSignOut"}});
            }
            return true;
        });
        ADD_FAILURE() << "read on after the sign-out";
    } catch (const TelegramError& e) {
        EXPECT_EQ(e.what(), closed);
    }
    EXPECT_LT(seen, 500u);
}

TEST_F(StubTelegram, NotSignedInDataRequestsFail) {
    scenario({{"authorized", false}, {"chats", {group(messages(1, 3))}}});
    auto client = connected();
    EXPECT_FALSE(client->is_authorized());
    try {
        client->resolve_entity(GROUP);
        ADD_FAILURE();
    } catch (const TelegramError& e) {
        EXPECT_STREQ(e.what(), "Not signed in to Telegram (Unauthorized).");
    }
}

TEST_F(StubTelegram, SignInDialogues) {
    struct Case {
        const char* name;
        json login;
        std::vector<std::string> answers;
        std::vector<std::string> prompts;
        std::string outcome; // the last terminal line, or "Error: …"
    };
    const Case cases[] = {
        {"code",
         {{"code", "12345"}},
         {"+1 555", "12345"},
         {"Phone number (+ ...):", "Verification code:"},
         "Login successful."},
        {"two-step verification",
         {{"code", "12345"}, {"password", "pw"}},
         {"+1 555", "12345", "pw"},
         {"Phone number (+ ...):", "Verification code:", "Cloud password:"},
         "Login successful."},
        {"wrong code",
         {{"code", "12345"}},
         {"+1 555", "54321"},
         {"Phone number (+ ...):", "Verification code:"},
         "Error: The login code is wrong."},
        {"wrong password",
         {{"code", "1"}, {"password", "pw"}},
         {"+1 555", "1", "nope"},
         {"Phone number (+ ...):", "Verification code:", "Cloud password:"},
         "Error: The cloud password is wrong."},
        {"email address and email code",
         {{"after_phone", "email_address"}, {"email_code", "777"}},
         {"+1 555", "me@example.org", "777"},
         {"Phone number (+ ...):", "Email address (Telegram sends the login code there):",
          "Email code:"},
         "Login successful."},
        {"email code with a cloud password",
         {{"after_phone", "email_code"}, {"email_code", "777"}, {"password", "pw"}},
         {"+1 555", "777", "pw"},
         {"Phone number (+ ...):", "Email code:", "Cloud password:"},
         "Login successful."},
        {"ready at once",
         {{"after_phone", "ready"}},
         {"+1 555"},
         {"Phone number (+ ...):"},
         "Login successful."},
        {"registration",
         {{"code", "1"}, {"registration", true}},
         {"+1 555", "1"},
         {"Phone number (+ ...):", "Verification code:"},
         "Error: This phone number has no Telegram account yet. Create the account in a Telegram "
         "app first, then sign in here."},
        {"premium purchase",
         {{"after_phone", "premium"}},
         {"+1 555"},
         {"Phone number (+ ...):"},
         "Error: Telegram asks for a Telegram Premium subscription before this number can sign "
         "in from a new app. Sign in once in an official Telegram app, then try again here."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scenario({{"authorized", false}, {"login", c.login}, {"chats", {group(messages(1, 3))}}});
        SessionHub hub(make_tdlib_client);
        RecordingUi ui;
        for (const std::string& a : c.answers) {
            ui.answer(a);
        }
        auto lease = hub.acquire(settings_);
        try {
            lease->open(ui);
        } catch (const TelegramError& e) {
            ui.log(std::string("Error: ") + e.what(), Tag::Loss);
        }
        std::vector<std::string> prompts;
        for (const auto& p : ui.prompts()) {
            prompts.push_back(p.prompt);
        }
        EXPECT_EQ(prompts, c.prompts);
        ASSERT_FALSE(ui.lines().empty());
        EXPECT_EQ(ui.lines().back().text, c.outcome);
        const bool signed_in = c.outcome == "Login successful.";
        EXPECT_EQ(lease->client().is_authorized(), signed_in);
        if (signed_in) {
            EXPECT_EQ(lease->client().resolve_entity(GROUP).title, "Gold Room");
        }
        lease->release();
    }
}

} // namespace
} // namespace orvex::run
