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

// TDLib writes a supergroup's chat id as -100 followed by the supergroup id, so this is supergroup
// 1234567890, the id that HiddenHistoryIsNamed puts in its channel type.
constexpr std::int64_t GROUP = -1001234567890;
// In seconds. Messages made by message() come one an hour, so day d after MAR1 begins with id 24 *
// d: day 10 with id 240, day 5 with id 120. The tests work out their expected first ids this way.
constexpr std::int64_t DAY = 86400;
constexpr std::int64_t MAR1 = 1709251200; // 2024-03-01 00:00 UTC

// TDLib uses this object for the text of a message and for the caption of a media message, so both
// are built here.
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

// Both ends are included. A skip_every other than 0 leaves out its multiples but keeps the ids of
// the rest, so the gaps look like deleted messages: messages(1, 600, 13) lacks 13, 26 and so on up
// to 598, which leaves 554 messages.
json messages(std::int64_t first, std::int64_t last, std::int64_t skip_every = 0) {
    json out = json::array();
    for (std::int64_t id = first; id <= last; ++id) {
        if (skip_every == 0 || id % skip_every != 0) {
            out.push_back(message(id));
        }
    }
    return out;
}

// The keys of extra are merged in last, so they can add scripted behaviour such as "open_lag" or
// "breaks" and would replace a default key of the same name.
json group(json msgs, json extra = json::object()) {
    json chat = {{"id", GROUP}, {"title", "Gold Room"}, {"messages", std::move(msgs)}};
    chat.update(extra);
    return chat;
}

// The expected ids are taken from the scenario itself, so a test with skipped messages needs no
// second list.
std::vector<std::int64_t> ids_of(const json& msgs) {
    std::vector<std::int64_t> out;
    for (const json& m : msgs) {
        out.push_back(m["id"].get<std::int64_t>());
    }
    return out;
}

// Fixture that drives the real client against the scripted library. The test opens the same
// library file that settings_ names for the client, and a process holds one copy of a loaded file,
// so what scenario() sets is what the client meets and what the client asks shows up in
// requests(). The usual order is scenario(), then connected(), then reads, then the checks on the
// journal.
class StubTelegram : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves the symbols here, so a library that cannot be used fails at this line
        // with the text of dlerror() and not in the middle of a test.
        handle_ = dlopen(ORVEX_TDSTUB, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        execute_ = reinterpret_cast<const char* (*)(const char*)>(dlsym(handle_, "td_execute"));
        // The process id separates test processes. The folder is the same for the tests of one
        // process, and TearDown() removes it after each.
        dir_ = fs::temp_directory_path() / ("orvex_tdstub_" + std::to_string(::getpid()));
        settings_.session_path = dir_ / "sessions" / "orvex_session";
        settings_.api_id = 12345;
        settings_.api_hash = "0123456789abcdef";
        settings_.library_path = ORVEX_TDSTUB;
        // The waits that end without a word from Telegram, short; the catch-up limit as shipped.
        settings_.waits.quiet = std::chrono::milliseconds(300);
        // With no margin a flood wait lasts the seconds that the library named, which lets
        // FloodWaits compare the countdown lines exactly: 2 s gives 0:02 and 0:01.
        settings_.waits.flood_margin = {};
    }
    void TearDown() override {
        fs::remove_all(dir_);
        // GoogleTest calls TearDown() also after a fatal failure in SetUp(), so the handle is null
        // here when dlopen failed.
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }

    // The answer is parsed into a json of its own at once, so nothing keeps the library's pointer
    // beyond this call.
    json execute(const json& request) { return json::parse(execute_(request.dump().c_str())); }
    // Replaces the whole script and starts the journal over, which is why
    // SecondRunReadsWhatWasPostedSinceTheFirst can expect two openChat requests in each of its
    // cases. Call it before connected(); a test that needs the chat state of an earlier client
    // must not call it in between.
    void scenario(json s) { execute({{"@type", "stubReset"}, {"scenario", std::move(s)}}); }
    // The requests of one type that the library received.
    std::vector<json> requests(const std::string& type) {
        std::vector<json> out;
        const json journal = execute({{"@type", "stubJournal"}});
        for (const json& r : journal["requests"]) {
            // value() with a default passes over an entry without "@type", where a plain get would
            // throw.
            if (r.value("@type", "") == type) {
                out.push_back(r);
            }
        }
        return out;
    }

    // The client copies nothing from later edits of settings_ that a test could rely on, so set
    // waits such as catch_up before calling this.
    std::unique_ptr<TdlibClient> connected() {
        auto client = std::make_unique<TdlibClient>(settings_);
        client->connect();
        return client;
    }

    // What one read delivered, together with what iterate_messages() reported about it: an early
    // end, a missing newest part, or a start later than the one asked for.
    struct Read {
        std::vector<Message> messages;
        HistoryOutcome outcome;
    };

    // Every message from start on (unix seconds); after_each sees each one as it comes.
    static Read read_all(TelegramClient& client, std::optional<std::int64_t> start = {},
                         std::int64_t chat = GROUP,
                         const std::function<void(const Message&)>& after_each = nullptr) {
        Read out;
        // Left empty when no start is given, which asks for the history from its first message.
        std::optional<engine::Timestamp> from;
        if (start) {
            from = engine::Timestamp(std::chrono::seconds(*start));
        }
        out.outcome = client.iterate_messages(chat, from, [&](const Message& m) {
            // The message is stored before after_each sees it, so a callback that changes the
            // chat, as in DeletedNewestMessagesMoveTheEndBack, cannot affect the message it was
            // called for.
            out.messages.push_back(m);
            if (after_each) {
                after_each(m);
            }
            // True asks for the next message; the tests here read until the client ends the read
            // or throws.
            return true;
        });
        return out;
    }

    static std::vector<Message> read(TelegramClient& client, std::optional<std::int64_t> start = {},
                                     std::int64_t chat = GROUP) {
        // For tests that look at the messages alone; the outcome is dropped, so use read_all()
        // where an early end matters.
        return read_all(client, start, chat).messages;
    }

    // A backtest run's inputs for the group over the stand-in.
    RunInputs run_inputs(std::int64_t group_id = GROUP) const {
        RunInputs in;
        // The run's paths lie under dir_, so that TearDown() removes what is written there. Only
        // the library path is then replaced, because the scripted library does not lie in that
        // folder.
        in.paths = settings::Paths::in(dir_);
        in.paths.tdjson = ORVEX_TDSTUB;
        in.settings.api_id = settings_.api_id;
        in.settings.api_hash = settings_.api_hash;
        // The run shares the session path with settings_, so a client made by connected() and a
        // run would use the same session folder and should not overlap.
        in.settings.session_path = settings_.session_path;
        in.settings.group_id = group_id;
        return in;
    }

    static std::vector<std::int64_t> ids(const std::vector<Message>& read) {
        std::vector<std::int64_t> out;
        for (const Message& m : read) {
            out.push_back(m.id);
        }
        return out;
    }

    void* handle_ = nullptr;
    // Points into the library behind handle_ and must not be called after dlclose().
    const char* (*execute_)(const char*) = nullptr;
    fs::path dir_;
    ClientSettings settings_;
};

TEST_F(StubTelegram, EveryMessageOnceInOrderWhateverThePageSizes) {
    // The seed varies the scripted page sizes, short_pages and empty_every set how the pages come
    // out, and skip_every leaves holes in the ids. Together they check that the client goes on
    // from the ids it got and does not count on full pages or unbroken numbers.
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
        // Comparing the whole id list catches a message that is missing, delivered twice or out of
        // order.
        EXPECT_EQ(ids(read(*client)), ids_of(all));
        // From a start day: the first message of that day on.
        const std::vector<std::int64_t> from_day = ids(read(*client, MAR1 + 10 * DAY));
        // front() and back() below are undefined on an empty vector, so the test has to end here
        // if nothing was read.
        ASSERT_FALSE(from_day.empty());
        // Message 240 is dated MAR1 + 240 * 3600, exactly the start of day 10, so the start is
        // inclusive. With skip_every 5 it does not exist, as 240 is a multiple of 5, and 241 comes
        // first. With 13 it does exist, because 240 = 18 * 13 + 6.
        EXPECT_EQ(from_day.front(), c.skip_every == 5 ? 241 : 240);
        EXPECT_EQ(from_day.back(), ids_of(all).back());
        EXPECT_EQ(from_day.size(),
                  static_cast<std::size_t>(std::count_if(
                      all.begin(), all.end(), [](const json& m) { return m["id"] >= 240; })));
        // Ends the session before the next pass resets the script under it.
        client->disconnect();
    }
}

TEST_F(StubTelegram, ContentKindsEditsForwardsAndReplies) {
    json msgs = json::array();
    // The id is the position plus one and the date goes up by a minute each time, so got[i] below
    // has id i + 1 and date MAR1 + 60 * i. Inserting a message in the middle shifts the indices of
    // the checks that follow it.
    const auto add = [&](json content, json extra = json::object()) {
        json m = {{"id", msgs.size() + 1}, {"date", MAR1 + 60 * msgs.size()}, {"content", content}};
        m.update(extra);
        msgs.push_back(m);
    };
    add(text_content("BUY 2000"));
    // These six kinds carry their text in "caption" and not in "text"; they become got[1] to
    // got[6].
    for (const char* kind : {"messagePhoto", "messageVideo", "messageDocument", "messageAnimation",
                             "messageAudio", "messageVoiceNote"}) {
        add({{"@type", kind}, {"caption", formatted(std::string("caption of ") + kind)}});
    }
    // Neither this service message nor the sticker after it has text. They must still be
    // delivered, as got[7] and got[8] with an empty optional, so that the count matches the chat.
    add({{"@type", "messageChatAddMembers"}, {"member_user_ids", {1}}});
    add({{"@type", "messageSticker"}});
    add(text_content("SELL 2050 (edited)"), {{"edit_date", MAR1 + 3600}});
    // The forward carries the date of the first posting, a day before MAR1. The check on got[10]
    // expects the message's own date, MAR1 + 600, because a result has to be timed by when this
    // group saw the text.
    add(text_content("forwarded"),
        {{"forward_info", {{"@type", "messageForwardInfo"}, {"date", MAR1 - DAY}}}});
    add(text_content("TP1 hit"), {{"reply_to", 1}});
    // Replies that answer no message of this chat: another chat's, a story.
    add(text_content("elsewhere"), {{"reply_to",
                                     {{"@type", "messageReplyToMessage"},
                                      {"chat_id", GROUP - 1},
                                      {"message_id", std::int64_t{5} << 20}}}});
    // The story's poster is this very chat, so only the type of the reply tells that no message is
    // answered.
    add(text_content("a story"),
        {{"reply_to", {{"@type", "messageReplyToStory"}, {"story_poster_chat_id", GROUP}}}});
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
    // The optional has to be filled before the next line dereferences it, hence the fatal check.
    ASSERT_TRUE(got[9].edited);
    EXPECT_EQ(got[9].edited->time_since_epoch(), std::chrono::seconds(MAR1 + 3600));
    EXPECT_FALSE(got[0].edited);
    EXPECT_EQ(got[10].text, "forwarded");
    EXPECT_EQ(got[10].date.time_since_epoch(), std::chrono::seconds(MAR1 + 600));
    EXPECT_EQ(got[11].reply_to, 1);
    // TDLib's message ids are server ids shifted left by 20 bits, so 5 << 20 stands for message 5.
    // This chat has a message 5 too; the reply must be dropped because its chat_id is GROUP - 1.
    EXPECT_EQ(got[12].reply_to, std::nullopt);
    EXPECT_EQ(got[13].reply_to, std::nullopt);
    EXPECT_EQ(got[0].reply_to, std::nullopt);
}

// The chat state is kept between runs: TDLib knows the previous run's last message and moves it
// on only with the catch-up that openChat starts, after some requests or some seconds. A second
// run reads every message of its period, or says that newer ones may be missing; never less in
// silence.
TEST_F(StubTelegram, SecondRunReadsWhatWasPostedSinceTheFirst) {
    // The lag is how long the library holds back the newer messages after openChat, counted in
    // requests or in milliseconds. catch_up_limit is how long the client may wait for them.
    struct Case {
        const char* name;
        json lag;
        std::chrono::milliseconds catch_up_limit;
        bool complete; // false: the end is not confirmed, and the outcome says so
        bool wait_shown;
    };
    // The first three use the default limit and end up complete; a lag counted in requests passes
    // without a status line. In the last one 8 s of lag meet a limit of 1 s and the check gets no
    // answer, so the read has to end at 300 and say so.
    const Case cases[] = {
        {"10 requests", {{"open_lag", 10}}, TelegramWaits{}.catch_up, true, false},
        {"3 seconds", {{"open_lag_ms", 3000}}, TelegramWaits{}.catch_up, true, true},
        {"8 seconds", {{"open_lag_ms", 8000}}, TelegramWaits{}.catch_up, true, true},
        {"8 seconds, the check unanswered",
         {{"open_lag_ms", 8000}, {"silent_probes", true}},
         std::chrono::milliseconds(1000),
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scenario({{"chats", {group(messages(1, 300), c.lag)}}});
        // Set before connected(), because the client is built from settings_ there.
        settings_.waits.catch_up = c.catch_up_limit;
        {
            // The inner block destroys the first client before the new messages are added, so the
            // state it leaves behind ends at message 300.
            auto client = connected();
            EXPECT_EQ(read(*client).size(), 300u);
        }
        // Added without a new scenario(), which would wipe the chat state that the second client
        // is meant to find.
        execute(
            {{"@type", "stubAddMessages"}, {"chat_id", GROUP}, {"messages", messages(301, 450)}});
        auto client = connected();
        std::vector<std::string> status;
        // status is declared before the scope that writes to it, so it outlives the callback.
        const CallScope scope({}, [&](const std::string& line) { status.push_back(line); });
        const Read got = read_all(*client, MAR1 + 5 * DAY);
        const std::vector<std::int64_t> ids_read = ids(got.messages);
        ASSERT_FALSE(ids_read.empty());
        // Day 5 begins with message 5 * 24 = 120.
        EXPECT_EQ(ids_read.front(), 120);
        EXPECT_EQ(ids_read.back(), c.complete ? 450 : 300);
        // The flag and the last id have to agree: a read that stops at 300 without raising the
        // flag is the silent loss this test guards against.
        EXPECT_EQ(got.outcome.may_lack_newest, !c.complete);
        ASSERT_TRUE(got.outcome.last_date);
        // The last date belongs to the last message delivered, not to the newest one in the chat,
        // so in the incomplete case it is that of message 300.
        EXPECT_EQ(got.outcome.last_date->time_since_epoch(),
                  std::chrono::seconds(MAR1 + ids_read.back() * 3600));
        // A catch-up that takes seconds is waited for, and a long wait is shown.
        EXPECT_EQ(
            status,
            c.wait_shown
                ? std::vector<std::string>{"  Telegram: bringing the chat up to "
                                           "date (up to " +
                                           std::to_string(std::chrono::ceil<std::chrono::seconds>(
                                                              c.catch_up_limit)
                                                              .count()) +
                                           " s) \u2026"}
                : std::vector<std::string>{});
        // Opened before reading, closed afterwards.
        EXPECT_EQ(requests("openChat").size(), 2u);
        // Each of the two reads of a case closes the chat it opened.
        EXPECT_EQ(requests("closeChat").size(), 2u);
    }
    // Also when reading fails.
    scenario({{"chats", {group(messages(1, 50), {{"breaks", {{{"after", 20}}}}})}}});
    auto client = connected();
    // The chain breaks for good after message 20, so the read throws; the two checks below show
    // that the chat is closed on that path as well.
    EXPECT_THROW(read(*client), TelegramError);
    client->disconnect();
    EXPECT_EQ(requests("openChat").size(), 1u);
    EXPECT_EQ(requests("closeChat").size(), 1u);
}

// When the newest message is deleted during a read, TDLib moves the chat's last message back:
// the read ends normally with every message that still exists.
TEST_F(StubTelegram, DeletedNewestMessagesMoveTheEndBack) {
    scenario({{"chats", {group(messages(1, 300))}}});
    auto client = connected();
    // The deletion happens in the middle of the read, from inside the callback. Message 200
    // vanishes from the part still to come, and 299 and 300 vanish from the end that the client
    // was heading for.
    const Read got = read_all(*client, {}, GROUP, [&](const Message& m) {
        if (m.id == 150) {
            execute(
                {{"@type", "stubDeleteMessages"}, {"chat_id", GROUP}, {"ids", {200, 299, 300}}});
        }
    });
    std::vector<std::int64_t> expected;
    // 1 to 298 without 200, which makes 297 messages. A client that held on to 300 as its goal
    // would look for a message that no longer exists.
    for (std::int64_t id = 1; id <= 298; ++id) {
        if (id != 200) {
            expected.push_back(id);
        }
    }
    EXPECT_EQ(ids(got.messages), expected);
    // The end moved back because messages are gone, so nothing may be reported as missing.
    EXPECT_FALSE(got.outcome.may_lack_newest);
    EXPECT_FALSE(got.outcome.flood_wait);
}

TEST_F(StubTelegram, NullLastMessageStillReadsTheChat) {
    // The chat object carries no last message although the chat has 120, so a missing last message
    // must not be taken for an empty chat.
    scenario({{"chats", {group(messages(1, 120), {{"last_message_null", true}})}}});
    auto client = connected();
    const auto first = client->first_message(GROUP);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(read(*client).size(), 120u);

    // Here the chat really is empty. The library reports the same null, and the client must return
    // nothing without throwing or waiting for messages.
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
    // An empty page before the chat's last message may be temporary or real. The first two cases
    // recover, on asking again or on asking from the next id, and must deliver the whole chat. The
    // third never recovers and must fail rather than pass off 250 messages as the full history.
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
            // Called directly and not through read_all(), because the messages collected before an
            // exception are checked too and read_all() would lose them with its local result.
            client->iterate_messages(GROUP, std::nullopt, [&](const Message& m) {
                got.push_back(m);
                return true;
            });
            // Reached only when nothing was thrown, so a persistent break that goes unnoticed
            // fails here.
            EXPECT_TRUE(c.completes);
            EXPECT_EQ(got.size(), 400u);
        } catch (const TelegramError& e) {
            EXPECT_FALSE(c.completes) << e.what();
            // The messages before the gap were handed over before the error, so a caller may
            // already hold part of the history when it catches the exception.
            EXPECT_EQ(got.size(), 250u);
            EXPECT_STREQ(e.what(), "Telegram returned no messages after message 250 although the "
                                   "chat's last message is 400. The results would be "
                                   "incomplete; try again later.");
        }
    }
}

TEST_F(StubTelegram, ChatFoundOnlyAfterLoadingTheChatList) {
    // Five other chats come first and the wanted one is last and not loaded, so the client cannot
    // know it before it has asked for the chat list.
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
    // Six chats at two a page fill three pages, and the client has to ask at least once more than
    // that.
    EXPECT_GE(requests("loadChats").size(), 4u);
    EXPECT_EQ(read(*client).size(), 10u);

    scenario({{"chats", chats}});
    client = connected();
    // The try block checks the wording, which EXPECT_THROW cannot do; ADD_FAILURE() is reached
    // only if the call returns normally.
    try {
        client->resolve_entity(-1009999999999);
        ADD_FAILURE() << "resolved a chat the account does not have";
    } catch (const TelegramError& e) {
        EXPECT_STREQ(e.what(), "Chat not found (Group ID -1009999999999)");
    }
}

// Messages without ids, which leaves the numbering to the library. Number k is dated first_hour +
// k hours after MAR1, so texts("b", 30, 0) runs from hour 1 to hour 30 and texts("s", 30, 30) from
// hour 31 to hour 60. The minute shifts a whole series, so that two of them can interleave.
json texts(const std::string& prefix, int count, std::int64_t first_hour, int minute = 0) {
    json out = json::array();
    for (int k = 1; k <= count; ++k) {
        out.push_back({{"date", MAR1 + (first_hour + k) * 3600 + minute * 60},
                       {"content", text_content(prefix + std::to_string(k))}});
    }
    return out;
}

// A supergroup made from a basic group: the basic group's messages of the period first, then
// the supergroup's, in time order, whichever of the two IDs is read. Basic groups take their ids
// from the account's counter (here shared with a second basic group), so they mean nothing for
// the deleted-message estimate.
TEST_F(StubTelegram, UpgradedGroupsAreReadWhole) {
    // The -100 form of supergroup 777, the id that the old group names in
    // upgraded_to_supergroup_id.
    constexpr std::int64_t SUPER = -1000000000777;
    // Posted half an hour after the old group's messages, so the two series alternate and share
    // the account's id counter: b1, o1, b2, o2 and so on. Two neighbours of the old group are then
    // 2 ids apart.
    const json other_basic = {{"id", -556},
                              {"title", "Other"},
                              {"type", {{"@type", "chatTypeBasicGroup"}, {"basic_group_id", 556}}},
                              {"messages", texts("o", 30, 0, 30)}};
    json super_messages = texts("s", 30, 30);
    // A supergroup numbers its own messages from 1, so the ids are set here and not drawn from the
    // account's counter. They overlap with those of the old group, which is why ids alone cannot
    // order the joined history.
    for (std::size_t k = 0; k < super_messages.size(); ++k) {
        super_messages[k]["id"] = k + 1;
    }
    const json super = {{"id", SUPER},
                        {"title", "Old Room"},
                        {"upgraded_from_basic_group_id", 555},
                        {"upgraded_from_max_message_id", 59},
                        {"messages", super_messages}};
    struct Case {
        const char* name;
        std::int64_t read_chat;
        std::optional<std::int64_t> start;
        bool basic_known;                    // the old group is reachable
        std::vector<std::string> first_last; // texts of the first and last message read
        long from_basic;
        std::vector<std::string> status;
    };
    const std::string first_part = "  The group was a basic group before it became a supergroup; "
                                   "reading that history first (ID 555) \u2026";
    // The starts lie one second after a message to pin the boundary. Hour 20 plus 1 s passes over
    // b20 and begins with b21, leaving 10 of the old group's 30. Hour 45 plus 1 s passes over s15,
    // which is dated 30 + 15, and begins with s16; nothing of the old group falls in that period,
    // so no status line is expected.
    const Case cases[] = {
        {"the supergroup, from its start",
         SUPER,
         std::nullopt,
         true,
         {"b1", "s30"},
         30,
         {first_part}},
        {"the supergroup, from a day of the old group",
         SUPER,
         MAR1 + 20 * 3600 + 1,
         true,
         {"b21", "s30"},
         10,
         {first_part}},
        {"the supergroup, from after the upgrade",
         SUPER,
         MAR1 + 45 * 3600 + 1,
         true,
         {"s16", "s30"},
         0,
         {}},
        {"the old group's own ID",
         -555,
         std::nullopt,
         true,
         {"b1", "s30"},
         30,
         {"  The group was upgraded to a supergroup; reading on in it (ID -1000000000777) \u2026"}},
        {"the old group out of reach", SUPER, std::nullopt, false, {"s1", "s30"}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json chats = {other_basic, super};
        // When the old group is out of reach, the supergroup still names it as its origin. The
        // read must then go through with the supergroup's own messages and not fail.
        if (c.basic_known) {
            chats.push_back({{"id", -555},
                             {"title", "Old Room"},
                             {"type", {{"@type", "chatTypeBasicGroup"}, {"basic_group_id", 555}}},
                             {"upgraded_to_supergroup_id", 777},
                             // Dropped out of the chat list: known only through the supergroup.
                             {"loaded", c.read_chat == -555},
                             {"messages", texts("b", 30, 0)}});
        }
        scenario({{"chats", chats}});
        auto client = connected();
        std::vector<std::string> status;
        // The scope also covers the first_message() call below, so the expected list shows that
        // looking up the first message prints no line of its own.
        const CallScope scope({}, [&](const std::string& line) { status.push_back(line); });
        // The group's first message is the old group's, where there is one to read.
        EXPECT_EQ(client->first_message(c.read_chat)->text, c.basic_known ? "b1" : "s1");
        const Read got = read_all(*client, c.start, c.read_chat);
        ASSERT_FALSE(got.messages.empty());
        EXPECT_EQ(got.messages.front().text, c.first_last[0]);
        EXPECT_EQ(got.messages.back().text, c.first_last[1]);
        // Holds across the seam as well: b30 is dated hour 30 and s1 hour 31.
        EXPECT_TRUE(
            std::is_sorted(got.messages.begin(), got.messages.end(),
                           [](const Message& a, const Message& b) { return a.date < b.date; }));
        // Counts the old group's messages within the period, not in its whole history: 10 and not
        // 30 when the read starts after b20.
        EXPECT_EQ(got.outcome.basic_group_messages, c.from_basic);
        EXPECT_EQ(status, c.status);
        for (std::size_t i = 0; i < got.messages.size(); ++i) {
            const Message& m = got.messages[i];
            // The prefix of the text tells which group a message came from, and the flag must be
            // set on the old group's messages alone.
            EXPECT_EQ(m.ids_per_account, m.text->front() == 'b') << *m.text;
            // Both neighbours must carry account ids. The pair b30 and s1 is left out, since
            // numbering starts over there.
            if (i + 1 < got.messages.size() && m.ids_per_account &&
                got.messages[i + 1].ids_per_account) {
                // The other group's messages took the ids in between.
                EXPECT_EQ(got.messages[i + 1].id, m.id + 2);
            }
        }
    }
}

// A basic group learns of new messages with the account's own updates, fetched while the
// connection is "updating": the read's end waits for a ready connection, within its limit.
TEST_F(StubTelegram, BasicGroupsCatchUpWithTheAccountsUpdates) {
    // updating_ms is how long the connection stays in its "updating" state, and catch_up_limit is
    // how long the read may wait for that to end.
    struct Case {
        int updating_ms;
        std::chrono::milliseconds catch_up_limit;
        bool complete;
    };
    // 1.5 s of updating fits into a limit of 15 s, so all 30 messages come. 5 s does not fit into
    // 1 s, so the read ends with the 20 that were known at the start and must say that newer ones
    // may be missing.
    for (const Case c : {Case{1500, std::chrono::milliseconds(15000), true},
                         Case{5000, std::chrono::milliseconds(1000), false}}) {
        SCOPED_TRACE(c.updating_ms);
        const json basic = {{"id", -4242},
                            {"title", "Desk"},
                            {"type", {{"@type", "chatTypeBasicGroup"}, {"basic_group_id", 4242}}},
                            {"known", 20},
                            {"messages", texts("d", 30, 0)}};
        scenario({{"chats", {basic}}, {"updating_ms", c.updating_ms}});
        // The limit goes into settings_ before the client is built from it.
        settings_.waits.catch_up = c.catch_up_limit;
        auto client = connected();
        const Read got = read_all(*client, {}, -4242);
        EXPECT_EQ(got.messages.size(), c.complete ? 30u : 20u);
        EXPECT_EQ(got.outcome.may_lack_newest, !c.complete);
        EXPECT_TRUE(got.messages.back().ids_per_account);
    }
}

// A supergroup that hides its history from new members shows this member its messages only
// from the joining on; the read says from when.
TEST_F(StubTelegram, HiddenHistoryIsNamed) {
    // Ten minutes after message 40 and fifty minutes before message 41, so the joining falls
    // between the last hidden message and the first visible one.
    constexpr std::int64_t JOINED = MAR1 + 40 * 3600 + 600;
    // first_read is the id of the first message delivered, and named tells whether the outcome
    // must give the date from which the history is visible.
    struct Case {
        const char* name;
        json chat;
        std::optional<std::int64_t> start;
        std::int64_t first_read;
        bool named;
    };
    const json hidden = {{"hidden_before", 40}, {"join_date", JOINED}};
    // Supergroups and channels share this type in TDLib; is_channel is what tells them apart.
    const json channel_type = {
        {"@type", "chatTypeSupergroup"}, {"supergroup_id", 1234567890}, {"is_channel", true}};
    // In each case message 41 is the first one left, but that alone does not prove a hidden
    // history. It must not be named when the period starts after the joining (2 days is message
    // 48), when messages older than the joining can be seen (41 is there although the joining was
    // at hour 60), for an administrator, or for a channel. Those gaps come from deletions or lie
    // outside the period.
    const Case cases[] = {
        {"a period from before the joining", hidden, MAR1, 41, true},
        {"no start date", hidden, std::nullopt, 41, true},
        {"a period after the joining", hidden, MAR1 + 2 * DAY, 48, false},
        {"early messages deleted, the history shown",
         {{"hidden_before", 40}, {"join_date", MAR1 + 60 * 3600}},
         MAR1,
         41,
         false},
        {"administrators see everything",
         {{"hidden_before", 40},
          {"join_date", JOINED},
          {"member_status", "chatMemberStatusAdministrator"}},
         MAR1,
         41,
         false},
        {"a channel with early posts deleted",
         {{"hidden_before", 40}, {"join_date", JOINED}, {"type", channel_type}},
         MAR1,
         41,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scenario({{"chats", {group(messages(1, 100), c.chat)}}});
        auto client = connected();
        const Read got = read_all(*client, c.start);
        ASSERT_FALSE(got.messages.empty());
        EXPECT_EQ(got.messages.front().id, c.first_read);
        EXPECT_EQ(got.messages.back().id, 100);
        // Checked in both directions: a missing notice hides a gap from the user, and a needless
        // one blames the joining for deleted messages.
        EXPECT_EQ(got.outcome.visible_from.has_value(), c.named);
        if (c.named) {
            EXPECT_EQ(got.outcome.visible_from->time_since_epoch(), std::chrono::seconds(JOINED));
        }
    }
}

// TDLib sleeps through short flood waits in silence and answers 429 for longer ones: those are
// shown and waited out with a countdown; one beyond the limit, or a fourth on one request, ends
// the read early and keeps what was read.
TEST_F(StubTelegram, FloodWaits) {
    // Builds the expected status line, so the cases list seconds and not whole sentences.
    const auto waiting = [](int seconds) {
        return "  Telegram's flood limit: waiting " + std::to_string(seconds) +
               " s before asking again \u2026";
    };
    struct Case {
        const char* name;
        json rule;
        std::vector<std::string> status;
        std::vector<std::string> ticks;
        std::optional<std::chrono::seconds> cut_short;
    };
    // In the first case the library delays silently for 300 ms, which must leave no trace, and
    // then asks for 2 s, which gives one status line and two ticks. An hour is beyond the limit,
    // so nothing is waited for. In the last case three waits of 1 s are sat out, and the fourth on
    // the same request ends the read with that wait as the reason.
    const Case cases[] = {
        {"a short wait after a silent one",
         {{"after", 1}, {"times", 1}, {"retry_after", 2}, {"silent_ms", 300}},
         {waiting(2)},
         {"  Flood wait: 0:02 left", "  Flood wait: 0:01 left"},
         std::nullopt},
        {"beyond the limit",
         {{"after", 3}, {"retry_after", 3600}},
         {},
         {},
         std::chrono::seconds(3600)},
        {"a fourth on one request",
         {{"after", 2}, {"times", 4}, {"retry_after", 1}},
         {waiting(1), waiting(1), waiting(1)},
         {"  Flood wait: 0:01 left", "  Flood wait: 0:01 left", "  Flood wait: 0:01 left"},
         std::chrono::seconds(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule applies to getChatHistory alone, so finding and opening the chat are not held
        // up.
        scenario({{"chats", {group(messages(1, 600))}}, {"flood", {{"getChatHistory", c.rule}}}});
        auto client = connected();
        std::vector<std::string> status, ticks;
        // The second argument receives lines that stay, the third the countdown that replaces
        // itself. They are collected apart because a tick must not end up in the log.
        const CallScope scope(
            {}, [&](const std::string& line) { status.push_back(line); },
            [&](const std::string& line) { ticks.push_back(line); });
        const Read got = read_all(*client);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(ticks, c.ticks);
        // An empty optional means that the read ran to its end; otherwise it holds the wait that
        // was refused.
        EXPECT_EQ(got.outcome.flood_wait, c.cut_short);
        const std::vector<std::int64_t> read_ids = ids(got.messages);
        ASSERT_FALSE(read_ids.empty());
        EXPECT_EQ(read_ids.front(), 1);
        // Ids start at 1 and have no holes in this chat, so a last id equal to the count means
        // that what was kept is an unbroken beginning of the history.
        EXPECT_EQ(read_ids.back(), static_cast<std::int64_t>(read_ids.size()));
        // Fewer than 600 messages are allowed only when the outcome names a flood wait, and a
        // cut-short read must not claim the full number.
        EXPECT_EQ(read_ids.size() == 600, !c.cut_short);
        EXPECT_EQ(got.outcome.last_date->time_since_epoch(),
                  std::chrono::seconds(MAR1 + read_ids.back() * 3600));
    }

    // Stop ends a countdown at once.
    scenario({{"chats", {group(messages(1, 150))}},
              {"flood", {{"getChatHistory", {{"retry_after", 600}}}}}});
    auto client = connected();
    std::stop_source stop;
    const auto started = std::chrono::steady_clock::now();
    {
        // The first tick of the 600 s countdown requests the stop from inside the callback, so the
        // wait has to notice it between two ticks.
        const CallScope scope(stop.get_token(), nullptr,
                              [&](const std::string&) { stop.request_stop(); });
        EXPECT_THROW(read(*client), Stopped);
    }
    // 3 s leaves room for connecting and the first tick yet lies far below the 600 s that an
    // uninterrupted wait would take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));

    // Looking the group up is no read to keep: a long wait there fails as before.
    scenario(
        {{"chats", {group(messages(1, 150))}}, {"flood", {{"getChat", {{"retry_after", 3600}}}}}});
    client = connected();
    try {
        client->resolve_entity(GROUP);
        ADD_FAILURE() << "waited an hour";
    } catch (const TelegramError& e) {
        EXPECT_STREQ(e.what(), "Telegram's flood limit: it asks to wait 3600 s before the next "
                               "request. Try again later.");
    }
}

TEST_F(StubTelegram, OfflineWaitEndsSoonAfterStop) {
    // Offline, connected() still returns. The wait begins with the first request that needs the
    // network, which is resolve_entity() below.
    scenario({{"chats", {group(messages(1, 10))}}, {"offline", true}});
    auto client = connected();
    std::stop_source stop;
    std::vector<std::string> status;
    std::mutex mu;
    // Declared after stop, so the thread is joined before the stop source it refers to is
    // destroyed.
    std::jthread stopper([&] {
        // Long enough for the quiet period of 300 ms to pass and the status line to appear, so the
        // single line expected below also shows that it is not repeated while the wait goes on.
        std::this_thread::sleep_for(std::chrono::milliseconds(2600));
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    {
        // The callback takes the mutex to write. The comparison after the block reads status
        // without it, because the callback is no longer installed by then.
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
    // Exactly one close, so ending the session after a stopped request neither skips the closing
    // nor repeats it.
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
        // One day of minute candles lets the run have prices at hand, so the wait for Telegram is
        // what holds it up.
        services.series = {
            testing::minute_candles(engine::Timestamp(std::chrono::seconds(MAR1)),
                                    engine::Timestamp(std::chrono::seconds(MAR1 + DAY)))};
        // The waits are shortened so that the test passes through both stages quickly: the waiting
        // line after 100 ms, the advice to check the network after 600 ms.
        SessionHub hub(make_tdlib_client,
                       ConnectionWaits{.quiet = std::chrono::milliseconds(100),
                                       .no_network = std::chrono::milliseconds(600),
                                       .tick = std::chrono::milliseconds(100)});
        RecordingUi ui;
        // An answer lies ready, so a prompt shown by mistake would be answered and be noticed by
        // the checks on prompts() and on the journal.
        ui.answer("+49 151 2345");
        const RunInputs in = run_inputs();
        // Starts with a value that the check below rejects, so Aborted can only have come from the
        // run.
        RunOutcome outcome = RunOutcome::Completed;
        RunJob job;
        // The run takes its stop token from the job and works on another thread, while this one
        // watches the progress and asks for the stop.
        job.start(ui, [&](std::stop_token stop) {
            RunContext ctx{hub, services, ui, std::move(stop)};
            outcome = _run_backtest(ctx, in).outcome;
        });
        EXPECT_TRUE(ui.progress_said("  Telegram: waiting for the network \u2026 0:00",
                                     std::chrono::seconds(5)));
        // The text stops after "0:0", so it fits whichever of the first ten seconds is on display
        // when the test looks.
        EXPECT_TRUE(ui.progress_said(
            "No connection to Telegram: check the network. Still trying \u2026 0:0",
            std::chrono::seconds(5)));
        const auto stopped_at = std::chrono::steady_clock::now();
        job.request_stop();
        // outcome is written on the job's thread without a lock, so it may be read only after this
        // join.
        job.join();
        EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, std::chrono::seconds(3));
        EXPECT_EQ(outcome, RunOutcome::Aborted);
        EXPECT_TRUE(ui.prompts().empty()) << "no phone number while the link is down";
        EXPECT_TRUE(requests("setAuthenticationPhoneNumber").empty());
        const std::string out = ui.transcript();
        // The closing line "Telegram disconnected." belongs to a run that said "Connected."; here
        // neither may appear.
        EXPECT_EQ(out.find("Connected."), std::string::npos) << out;
        EXPECT_EQ(out.find("  Telegram disconnected."), std::string::npos) << out;
        // ends_with also proves that nothing follows the abort line, and the next check that the
        // stop is not reported as an error.
        EXPECT_TRUE(out.ends_with("\n[!] BACKTEST ABORTED. No results saved.  <loss>\n")) << out;
        EXPECT_EQ(out.find("Error: "), std::string::npos) << out;
    }
}

json signals(std::int64_t first, std::int64_t last) {
    // Reuses the ids and hourly dates of messages() and replaces the text, so counts and dates are
    // worked out as in the plain reads.
    json out = messages(first, last);
    for (json& m : out) {
        m["content"] = text_content("BUY 2000 SL 1990 TP 2010 TP 2020");
    }
    return out;
}

// A whole run over the real client tells what the read found out: a flood wait that cut it
// short before the summary (and in the workbook's name), the rest after "Saved:".
TEST_F(StubTelegram, RunsSayWhatTheReadFoundOut) {
    constexpr std::int64_t SUPER = -1000000000777;
    json super_signals = signals(1, 30);
    super_signals.erase(9); // id 10 deleted
    // Moves the supergroup's messages 40 hours on, to hours 41 to 70. The old group's end at hour
    // 30, so the joined history stays in time order.
    for (json& m : super_signals) {
        m["date"] = m["date"].get<std::int64_t>() + 40 * 3600;
    }
    json basic_signals = json::array();
    // These carry no ids, so the library numbers them from the account's counter.
    for (int k = 1; k <= 30; ++k) {
        basic_signals.push_back({{"date", MAR1 + k * 3600 + 60},
                                 {"content", text_content("BUY 2000 SL 1990 TP 2010")}});
    }
    // Takes the positive group id and negates it for the chat id, as TDLib does for basic groups.
    // The keys in extra are merged last.
    const auto basic_group = [&](std::int64_t id, json extra) {
        json chat = {{"id", -id},
                     {"title", "Old Room"},
                     {"type", {{"@type", "chatTypeBasicGroup"}, {"basic_group_id", id}}},
                     {"messages", basic_signals}};
        chat.update(extra);
        return chat;
    };
    // Its messages fall between those of the old group and take ids from the same counter. The
    // holes this leaves must not be counted as deleted messages.
    const json other_basic = {{"id", -556},
                              {"title", "Other"},
                              {"type", {{"@type", "chatTypeBasicGroup"}, {"basic_group_id", 556}}},
                              {"messages", texts("o", 30, 0, 30)}};
    const json upgraded = {
        {"chats",
         {basic_group(555, {{"upgraded_to_supergroup_id", 777}, {"loaded", false}}),
          other_basic,
          {{"id", SUPER},
           {"title", "Old Room"},
           {"upgraded_from_basic_group_id", 555},
           {"messages", super_signals}}}}};
    // Begins with a line break so that it matches at the start of a line. Placed among the
    // expected texts, it fixes what comes before the saving and what after.
    const std::string saved_line = "\n  Saved: ";
    struct Case {
        const char* name;
        json scenario;
        std::int64_t group_id;
        RunOutcome outcome;
        std::vector<std::string> in_order; // texts of the transcript, in this order
        std::string workbook;              // its file name
        bool deleted_known;
    };
    // The cut-short read keeps 199 messages, and number 199 is dated 8 days and 7 hours after
    // MAR1, hence 2024-03-09 07:00. The upgraded group gives 30 + 29 = 59; one of the supergroup's
    // 30 ids is gone, which is 3.3%, and the old group's ids do not enter the estimate. The basic
    // group is asked for as 4242 and found as chat -4242. With 40 messages hidden, 60 of 100
    // remain, and hour 40 is on 2 March.
    const Case cases[] = {
        {"cut short by a flood wait",
         {{"chats", {group(signals(1, 600))}},
          {"flood", {{"getChatHistory", {{"after", 3}, {"retry_after", 3600}}}}}},
         GROUP,
         RunOutcome::Partial,
         {"  Telegram disconnected.  <dim>\n"
          "  \u26a0  Telegram asked to wait 60 minutes; the results cover messages up to "
          "2024-03-09 07:00 only.  <warn>\n\n------",
          "  Messages read     : 199\n", saved_line},
         "orvex_Gold Room_TP10_2024-03-01_today_partial.xlsx",
         true},
        {"a short flood wait",
         {{"chats", {group(signals(1, 150))}},
          {"flood", {{"getChatHistory", {{"after", 1}, {"retry_after", 1}}}}}},
         GROUP,
         RunOutcome::Completed,
         {"  Telegram's flood limit: waiting 1 s before asking again \u2026  <warn>\n",
          "  Messages read     : 150\n", saved_line},
         "orvex_Gold Room_TP10_2024-03-01_today.xlsx",
         true},
        {"an upgraded group",
         upgraded,
         SUPER,
         RunOutcome::Completed,
         {"  Messages read     : 59\n"
          "  Deleted messages  : 1 (3.3%)  <warn>\n",
          saved_line,
          "  Includes the history of the group before it became a supergroup (30 messages).  "
          "<info>\n"},
         "orvex_Old Room_TP10_2024-03-01_today.xlsx",
         true},
        {"a basic group",
         {{"chats", {basic_group(4242, json::object()), other_basic}}},
         4242,
         RunOutcome::Completed,
         {"  Messages read     : 30\n  Deleted messages  : n/a  <dim>\n", saved_line},
         "orvex_Old Room_TP10_2024-03-01_today.xlsx",
         false},
        {"a hidden history",
         {{"chats",
           {group(signals(1, 100),
                  {{"hidden_before", 40}, {"join_date", MAR1 + 40 * 3600 + 600}})}}},
         GROUP,
         RunOutcome::Completed,
         {"  Messages read     : 60\n", saved_line,
          "  \u26a0  Telegram shows this group's history to you only from 2024-03-02, when you "
          "joined it; earlier messages of the period are not included.  <warn>\n"},
         "orvex_Gold Room_TP10_2024-03-01_today.xlsx",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scenario(c.scenario);
        testing::FakeServices services;
        // 40 days of hourly candles reach past the longest chat here, whose message 600 is dated
        // 25 days after MAR1.
        services.series = {testing::minute_candles(
            engine::Timestamp(std::chrono::seconds(MAR1)),
            engine::Timestamp(std::chrono::seconds(MAR1 + 40 * DAY)), std::chrono::hours(1))};
        SessionHub hub(make_tdlib_client);
        RecordingUi ui;
        RunInputs in = run_inputs(c.group_id);
        // The same day as MAR1, so the period starts before the first message and drops none of
        // them.
        in.settings.date_from = std::chrono::year_month_day(std::chrono::year(2024) / 3 / 1);
        RunContext ctx{hub, services, ui, {}};
        const RunReport report = _run_backtest(ctx, in);
        EXPECT_EQ(report.outcome, c.outcome) << report.failure;
        const std::string out = ui.transcript();
        // Each search starts where the last text was found, so texts that are all present but in
        // another order fail.
        std::size_t at = 0;
        for (const std::string& text : c.in_order) {
            at = out.find(text, at);
            ASSERT_NE(at, std::string::npos) << text << " in:\n" << out;
        }
        // Fatal, because the next lines index the first saved workbook; it also shows that a
        // partial run saves once, like a complete one.
        ASSERT_EQ(services.saved.size(), 1u) << out;
        EXPECT_EQ(services.saved[0].path.filename(), c.workbook);
        EXPECT_EQ(services.saved[0].deleted_known, c.deleted_known);
        // None of these cases has a catch-up in doubt, so the warning about missing newest
        // messages must not appear.
        EXPECT_EQ(out.find("Telegram did not confirm"), std::string::npos) << out;
    }
}

// A run over the real client links the replies to the signals they answer: their claims and the
// signals edited after their trade was decided are counted after "Saved:".
TEST_F(StubTelegram, RepliesToSignalsInTheRun) {
    json msgs = signals(1, 3);
    // Message 3 was posted at hour 3 and edited at hour 5; it is the one signal that the summary
    // counts as edited too late.
    msgs[2]["edit_date"] = MAR1 + 3 * 3600 + 2 * 3600; // after the fake's deciding candle
    // to is passed on as it is: a number means a message of this chat, an object spells out the
    // reply as TDLib would send it.
    const auto reply = [&](std::int64_t id, const std::string& text, json to) {
        msgs.push_back({{"id", id},
                        {"date", MAR1 + id * 3600},
                        {"content", text_content(text)},
                        {"reply_to", std::move(to)}});
    };
    reply(4, "TP1 hit \u2705", 1);
    // Replies 4 and 5 answer signals 1 and 2, so they are the two claims that count: one TP hit
    // and one stop.
    reply(5, "SL hit", 2);
    // Plain chatter. Reply 7 claims a TP but answers this message, so it must not be counted.
    msgs.push_back(message(6));
    reply(7, "TP2 done", 6); // to chatter
    reply(8, "TP1 hit \u2705",
          {{"@type", "messageReplyToMessage"}, {"chat_id", 0}, {"message_id", 0}});
    scenario({{"chats", {group(msgs)}}});
    testing::FakeServices services;
    services.series = {testing::minute_candles(
        engine::Timestamp(std::chrono::seconds(MAR1)),
        engine::Timestamp(std::chrono::seconds(MAR1 + 2 * DAY)), std::chrono::hours(1))};
    // The fake gives this verdict on a claim, which leads to 0 confirmed and 1 contradicted in the
    // expected line.
    services.claim_verdict = engine::ClaimVerdict::Contradicted;
    SessionHub hub(make_tdlib_client);
    RecordingUi ui;
    RunInputs in = run_inputs();
    in.settings.date_from = std::chrono::year_month_day(std::chrono::year(2024) / 3 / 1);
    RunContext ctx{hub, services, ui, {}};
    const RunReport report = _run_backtest(ctx, in);
    ASSERT_EQ(report.outcome, RunOutcome::Completed) << report.failure;
    const std::string out = ui.transcript();
    EXPECT_NE(out.find("  Edited after the trade was decided: 1 signals \u2014 the text used may "
                       "not be what was first posted.  <warn>\n"
                       "  Claims in replies: 1 TP hits claimed, 0 confirmed by the candles, 1 "
                       "contradicted; 1 stops claimed; 0 signals claimed as wins are losses on "
                       "the candles.  <info>\n"),
              std::string::npos)
        << out;
    // Four replies look like claims, but 7 answers chatter and 8 names no message, so two are
    // left. The check is fatal because the next lines index both.
    ASSERT_EQ(report.report.claims.size(), 2u);
    // The claims follow the order of the replies: first reply 4, then reply 5 with its signal 2.
    EXPECT_EQ(report.report.claims[0].reply_id, 4);
    EXPECT_EQ(report.report.claims[1].signal_id, 2);
}

// A second run whose catch-up Telegram does not confirm in time ends with its summary and a warn
// line after it; a flood wait's countdown goes to the window as a line that stands in place.
TEST_F(StubTelegram, RunSaysThatTheNewestMessagesMayBeMissing) {
    scenario({{"chats", {group(signals(1, 300), {{"open_lag_ms", 8000}, {"silent_probes", true}})}},
              {"flood", {{"getChatHistory", {{"after", 1}, {"retry_after", 1}}}}}});
    // The run builds its client settings from RunInputs, which leaves the test no direct access to
    // the waits. This factory shortens them on a copy just before the client is made: 500 ms of
    // catch-up against 8 s of lag.
    const auto quick = [](const ClientSettings& s) {
        ClientSettings shortened = s;
        shortened.waits.catch_up = std::chrono::milliseconds(500);
        shortened.waits.flood_margin = {};
        return make_tdlib_client(shortened);
    };
    // Shared by both runs, while hub and window are new in each pass, so the second run starts
    // with a new client on the chat state left by the first.
    testing::FakeServices services;
    services.series = {testing::minute_candles(
        engine::Timestamp(std::chrono::seconds(MAR1)),
        engine::Timestamp(std::chrono::seconds(MAR1 + 40 * DAY)), std::chrono::hours(1))};
    RunInputs in = run_inputs();
    in.settings.date_from = std::chrono::year_month_day(std::chrono::year(2024) / 3 / 1);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        SessionHub hub(quick);
        RecordingUi ui;
        RunContext ctx{hub, services, ui, {}};
        EXPECT_EQ(_run_backtest(ctx, in).outcome, RunOutcome::Completed);
        const std::string out = ui.transcript();
        // Message 300 is dated 300 hours after MAR1, which is 12 days and 12 hours, hence
        // 2024-03-13 12:00.
        const std::string warned = "\n  \u26a0  Telegram did not confirm that it had brought the "
                                   "group up to date: messages after 2024-03-13 12:00 may be "
                                   "missing. Run again in a few minutes.  <warn>\n";
        // The first run knows the chat's messages from the chat list; the second, after 150
        // more were posted, knows only the first run's.
        EXPECT_NE(out.find("  Messages read     : 300\n"), std::string::npos) << out;
        // Checked both ways: the second run must end with the warning and the first must not,
        // since its chat was up to date.
        EXPECT_EQ(out.ends_with(warned), run == 2) << out;
        EXPECT_NE(out.find("  Saved: "), std::string::npos) << out;
        std::vector<std::string> ticks;
        // Reports of other stages are passed over; the countdown arrives as progress of the Wait
        // stage and not as a log line.
        for (const Progress& p : ui.progress_reports()) {
            if (p.stage == Stage::Wait) {
                ticks.push_back(p.line.text);
            }
        }
        // The flood rule answers the first run's second page only.
        EXPECT_EQ(ticks, run == 1 ? std::vector<std::string>{"  Flood wait: 0:01 left"}
                                  : std::vector<std::string>{});
        // Comes after the run so that the first one ends at 300 with nothing missing, and the
        // second has newer messages it cannot confirm.
        execute(
            {{"@type", "stubAddMessages"}, {"chat_id", GROUP}, {"messages", signals(301, 450)}});
    }
}

TEST_F(StubTelegram, RemoteSignOutClosesTheSession) {
    const std::string closed = "The Telegram session was closed (signed out on another device "
                               "or by Telegram). Sign in again.";
    // Pending requests are answered 401 "Unauthorized" ...
    scenario({{"chats", {group(messages(1, 500))}}, {"sign_out_after", 4}});
    // The library signs the account out after four requests, so connecting works and the read is
    // cut off while a request is pending.
    auto client = connected();
    try {
        read(*client);
        ADD_FAILURE() << "read on after the sign-out";
    } catch (const TelegramError& e) {
        // closed is a std::string, so this compares the text and not two pointers.
        EXPECT_EQ(e.what(), closed);
    }
    // The client has to take in the sign-out itself, or a later caller would believe that the
    // session still works.
    EXPECT_FALSE(client->is_authorized());
    client->disconnect();

    // ... and requests after it are aborted.
    scenario({{"chats", {group(messages(1, 500))}}});
    client = connected();
    std::size_t seen = 0;
    try {
        // The sign-out comes from inside the callback at the 150th message, between two requests,
        // so the next request meets a session that is already closed. The error must read the same
        // as for a pending one.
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
    // The read may still hand over messages that it had already fetched, so the exact number is
    // left open, but it cannot reach the end.
    EXPECT_LT(seen, 500u);
}

TEST_F(StubTelegram, NotSignedInDataRequestsFail) {
    scenario({{"authorized", false}, {"chats", {group(messages(1, 3))}}});
    auto client = connected();
    // connect() alone does not fail without a sign-in; the caller learns of it here or from the
    // first request for data.
    EXPECT_FALSE(client->is_authorized());
    try {
        client->resolve_entity(GROUP);
        ADD_FAILURE();
    } catch (const TelegramError& e) {
        EXPECT_STREQ(e.what(), "Not signed in to Telegram (Unauthorized).");
    }
}

TEST_F(StubTelegram, SignInDialogues) {
    // login scripts what the library asks for and accepts, and answers are given to the prompts in
    // turn. asked_again defaults to empty, so cases without a wrong answer leave it out.
    struct Case {
        const char* name;
        json login;
        std::vector<std::string> answers;
        std::vector<std::string> prompts;
        std::string outcome; // the last terminal line, or "Error: …"
        std::vector<std::string> asked_again = {};
    };
    // A wrong answer is asked for again three times: four wrong codes give four prompts, three
    // warnings and then the error, without "Enter it again." at its end. A registration or a
    // Premium demand cannot be met here, so it ends the dialogue with advice and no further
    // prompt.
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
        {"a wrong code, then the right one",
         {{"code", "12345"}},
         {"+1 555", "54321", "12345"},
         {"Phone number (+ ...):", "Verification code:", "Verification code:"},
         "Login successful.",
         {"The login code is wrong. Enter it again."}},
        {"four wrong codes",
         {{"code", "12345"}},
         {"+1 555", "1", "2", "3", "4"},
         {"Phone number (+ ...):", "Verification code:", "Verification code:", "Verification code:",
          "Verification code:"},
         "Error: The login code is wrong.",
         std::vector<std::string>(3, "The login code is wrong. Enter it again.")},
        {"a wrong password, then the right one",
         {{"code", "1"}, {"password", "pw"}},
         {"+1 555", "1", "nope", "pw"},
         {"Phone number (+ ...):", "Verification code:", "Cloud password:", "Cloud password:"},
         "Login successful.",
         {"The cloud password is wrong. Enter it again."}},
        {"four wrong passwords",
         {{"code", "1"}, {"password", "pw"}},
         {"+1 555", "1", "a", "b", "c", "d"},
         {"Phone number (+ ...):", "Verification code:", "Cloud password:", "Cloud password:",
          "Cloud password:", "Cloud password:"},
         "Error: The cloud password is wrong.",
         std::vector<std::string>(3, "The cloud password is wrong. Enter it again.")},
        {"a wrong email code, then the right one",
         {{"after_phone", "email_code"}, {"email_code", "777"}},
         {"+1 555", "778", "777"},
         {"Phone number (+ ...):", "Email code:", "Email code:"},
         "Login successful.",
         {"The email code is wrong. Enter it again."}},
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
        // The answers are queued before open(), which asks for them while it blocks this thread.
        for (const std::string& a : c.answers) {
            ui.answer(a);
        }
        auto lease = hub.acquire(settings_);
        try {
            lease->open(ui);
        } catch (const TelegramError& e) {
            // Logging the error makes success and failure comparable in the same way, as the last
            // line shown.
            ui.log(std::string("Error: ") + e.what(), Tag::Loss);
        }
        std::vector<std::string> prompts;
        for (const auto& p : ui.prompts()) {
            prompts.push_back(p.prompt);
        }
        // The whole list is compared, so a prompt too many, one missing or one out of order fails,
        // not just a wrong ending.
        EXPECT_EQ(prompts, c.prompts);
        ASSERT_FALSE(ui.lines().empty());
        EXPECT_EQ(ui.lines().back().text, c.outcome);
        std::vector<std::string> asked_again;
        for (const LogLine& line : ui.lines()) {
            if (line.text.ends_with("Enter it again.")) {
                // A repeated question is a warning; the loss tag is kept for the error that ends
                // the dialogue.
                EXPECT_EQ(line.tag, Tag::Warn);
                asked_again.push_back(line.text);
            }
        }
        EXPECT_EQ(asked_again, c.asked_again);
        // A code once sent is kept: a wrong answer asks for no new one.
        EXPECT_EQ(requests("setAuthenticationPhoneNumber").size(), 1u);
        // The expected last line decides whether the session must be usable, so a case needs no
        // separate flag.
        const bool signed_in = c.outcome == "Login successful.";
        EXPECT_EQ(lease->client().is_authorized(), signed_in);
        if (signed_in) {
            // A request for data shows that the sign-in really took effect and was not just
            // announced.
            EXPECT_EQ(lease->client().resolve_entity(GROUP).title, "Gold Room");
        }
        // Given back after a failed sign-in too, so that the next case, which uses the same
        // session path, finds it free.
        lease->release();
    }
}

} // namespace
} // namespace orvex::run
