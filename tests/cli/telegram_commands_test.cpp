// orvex-cli's Telegram commands in a program folder of their own that holds the scripted
// stand-in library as libtdjson.so, so that the real client code runs against it.
#include "cli/cli_process.h"
#include "run/message_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using orvex::testing::Output;
using orvex::testing::quoted;
using orvex::testing::run;

// demo_chat() turns the same text into the chat's id, so --group finds that chat.
constexpr const char* GROUP = "-1001234567890";
const fs::path DEMO = fs::path(ORVEX_EXAMPLES_DIR) / "demo";

// Output holds the raw wait status. A program ended by a signal gives -1, which matches none of
// the expected exit statuses.
int status_of(const Output& out) { return WIFEXITED(out.status) ? WEXITSTATUS(out.status) : -1; }

// The chat of the demo export as the stand-in's supergroup, message for message.
json demo_chat() {
    // Read from the very file that --messages gets, so the group run and the export run see the
    // same ids, dates and texts.
    const orvex::run::MessageFile file = orvex::run::read_message_file(DEMO / "result.json");
    json messages = json::array();
    for (const orvex::run::Message& m : file.messages) {
        // A message without text becomes a service message instead of being dropped, so the chat
        // keeps as many messages as the export.
        const json content =
            m.text && !m.text->empty()
                ? json{{"@type", "messageText"},
                       {"text", {{"@type", "formattedText"}, {"text", *m.text}}}}
                : json{{"@type", "messageChatAddMembers"}, {"member_user_ids", {1}}};
        messages.push_back(
            {{"id", m.id},
             {"date",
              std::chrono::duration_cast<std::chrono::seconds>(m.date.time_since_epoch()).count()},
             {"content", content}});
    }
    // An export without a chat name gives an empty title.
    return {{"id", std::stoll(GROUP)},
            {"title", file.chat_name.value_or("")},
            {"messages", std::move(messages)}};
}

class CliTelegram : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = orvex::testing::program_folder("orvex_cli_telegram_", ORVEX_CLI, ORVEX_TDSTUB);
        // The settings file lies in the program folder, so the folder has to exist first.
        credentials(true);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // With false the file stays in place but holds an empty object, which is the case of settings
    // without credentials.
    void credentials(bool in_settings_file) {
        std::ofstream(dir_ / "orvex_config.json")
            << (in_settings_file ? json{{"api_id", "12345"}, {"api_hash", "0123456789abcdef"}}
                                 : json::object());
    }
    // The temporary stream is closed at the end of the statement, so the scenario is complete on
    // disk before a command is started.
    void scenario(const json& s) { std::ofstream(dir_ / "scenario.json") << s; }

    // orvex-cli with its arguments, stdout and stderr together; the environment's credentials
    // only where env gives them.
    Output cli(const std::string& args, const std::string& env = "") {
        // env removes the two variables first and then applies the assignments after them, so the
        // env argument can bring them back. A command that hangs is ended after 60 seconds, and
        // timeout then exits with 124, which no test expects.
        return run("env -u ORVEX_API_ID -u ORVEX_API_HASH TDSTUB_SCENARIO=" +
                   quoted(dir_ / "scenario.json") + " " + env + " timeout 60 " +
                   quoted(dir_ / "orvex-cli") + " " + args + " 2>&1");
    }

    // The same with stdin a pipe that stays open: a prompt would wait until the time-out.
    Output cli_with_open_stdin(const std::string& args) {
        int fds[2];
        // O_CLOEXEC keeps the write end out of the programs started from here. The copy that dup2
        // makes as stdin does not carry the flag, so the command still inherits the read end.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return {"pipe failed", -1};
        }
        // Kept so that the test process gets its own stdin back for the tests that follow.
        const int saved = ::dup(STDIN_FILENO);
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
        // The write end fds[1] stays open until the command has returned; closed earlier, it would
        // give a prompt the end of input instead of a wait.
        Output out = cli(args);
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
        ::close(fds[1]);
        return out;
    }

    fs::path dir_;
};

// The text from the line that starts the reading of messages to the end: the trade lines and
// the results block.
std::string from_reading(const std::string& text) {
    // Without the marker the result is empty, so two outputs that both lack it would compare
    // equal; a caller has to check for content first.
    const auto at = text.find("  Reading messages");
    return at == std::string::npos ? "" : text.substr(at);
}

TEST_F(CliTelegram, GroupRunPrintsWhatTheMessagesRunPrints) {
    scenario({{"chats", {demo_chat()}}});
    // Both runs get the same report path, because the line that names the saved file is part of
    // the compared text.
    const std::string common = " --prices " + quoted(DEMO / "xauusd_m1.csv") + " --tp 2 --report " +
                               quoted(dir_ / "r.xlsx");
    const Output group = cli("backtest --group " + std::string(GROUP) + common);
    ASSERT_EQ(status_of(group), 0) << group.text;
    EXPECT_NE(group.text.find("Connected.\n  Group: Gold Room\n"), std::string::npos) << group.text;
    const Output file = cli("backtest --messages " + quoted(DEMO / "result.json") + common);
    ASSERT_EQ(status_of(file), 0) << file.text;
    const std::string block = from_reading(file.text);
    // Makes sure that the block holds trades before it serves as the yardstick; an empty one would
    // prove nothing.
    ASSERT_NE(block.find("[WIN ]"), std::string::npos) << file.text;
    ASSERT_NE(block.find("  Saved: " + (dir_ / "r.xlsx").string()), std::string::npos) << file.text;
    // The export's run names the export instead of connecting and disconnecting.
    EXPECT_NE(file.text.find("\nReading chat export: result.json \u2014 Gold Room, "),
              std::string::npos)
        << file.text;
    std::string group_block = from_reading(group.text);
    const std::string disconnected = "  Telegram disconnected.\n";
    // Has to stop the test on a miss: erase with npos as its position throws std::out_of_range.
    ASSERT_NE(group_block.find(disconnected), std::string::npos);
    // The export run has no connection to close, so this line is taken out before the two blocks
    // are compared as a whole.
    group_block.erase(group_block.find(disconnected), disconnected.size());
    EXPECT_EQ(group_block, block);
}

// Telegram's flood limit asking for an hour mid-read: the results of what was read, said so,
// and exit status 3.
TEST_F(CliTelegram, GroupRunCutShortByAFloodWaitKeepsWhatWasRead) {
    // The retry_after of 3600 seconds is what the warning shows as 60 minutes.
    scenario({{"chats", {demo_chat()}},
              {"flood", {{"getChatHistory", {{"after", 3}, {"retry_after", 3600}}}}}});
    const Output out = cli("backtest --group " + std::string(GROUP) + " --prices " +
                           quoted(DEMO / "xauusd_m1.csv") + " --tp 2");
    EXPECT_EQ(status_of(out), 3) << out.text;
    const auto warned = out.text.find("  \u26a0  Telegram asked to wait 60 minutes; the results "
                                      "cover messages up to ");
    ASSERT_NE(warned, std::string::npos) << out.text;
    EXPECT_LT(warned, out.text.find("BACKTEST RESULTS")) << out.text;
    // No --report is passed here, so the name is the command's own choice, and it marks the report
    // as partial.
    EXPECT_NE(out.text.find("_partial.xlsx"), std::string::npos) << out.text;
}

TEST_F(CliTelegram, LoginWithScriptedAnswers) {
    struct Case {
        const char* name;
        json login;
        const char* answers;
        int status;
        std::vector<std::string> texts; // in this order
    };
    const json two_step = {{"code", "22222"}, {"password", "hunter2"}};
    // The answers are lines in the order of the prompts. With a wrong code and a wrong password,
    // 11111 is refused and 22222 taken, then hunter1 is refused and hunter2 taken. With four wrong
    // codes the fourth ends the command with status 1. Where the input ends, the file stops after
    // the phone number, so the code prompt meets the end of input.
    for (const Case& c : {
             Case{"cloud password",
                  two_step,
                  "+15550001\n22222\nhunter2\n",
                  0,
                  {"Phone number", "Code sent", "Verification code:", "2FA detected",
                   "Cloud password:", "Login successful."}},
             Case{"email code",
                  {{"after_phone", "email_address"}, {"email_code", "333"}},
                  "+15550001\nme@example.org\n333\n",
                  0,
                  {"Email address", "Code sent to your email", "Email code:", "Login successful."}},
             Case{"a wrong code and a wrong password, then the right ones",
                  two_step,
                  "+15550001\n11111\n22222\nhunter1\nhunter2\n",
                  0,
                  {"Verification code:", "The login code is wrong. Enter it again.",
                   "Verification code:", "2FA detected",
                   "Cloud password:", "The cloud password is wrong. Enter it again.",
                   "Cloud password:", "Login successful."}},
             Case{"four wrong codes",
                  two_step,
                  "+15550001\n1\n2\n3\n4\n",
                  1,
                  {"Enter it again.", "Enter it again.", "Enter it again.",
                   "orvex-cli login: The login code is wrong."}},
             Case{"registration needed",
                  {{"after_phone", "registration"}},
                  "+15550001\n",
                  1,
                  {"Create the account in a Telegram app first"}},
             Case{"input ends", two_step, "+15550001\n", 1, {"Login cancelled."}},
         }) {
        SCOPED_TRACE(c.name);
        scenario({{"authorized", false}, {"login", c.login}});
        std::ofstream(dir_ / "answers") << c.answers;
        // stdin is a plain file here, not a terminal: login takes its answers from it, whereas
        // groups and backtest refuse to sign in without a terminal.
        const Output out = cli("login < " + quoted(dir_ / "answers"));
        EXPECT_EQ(status_of(out), c.status) << out.text;
        std::size_t at = 0;
        for (const std::string& text : c.texts) {
            at = out.text.find(text, at);
            ASSERT_NE(at, std::string::npos) << text << " in:\n" << out.text;
        }
        // The names of Telegram's internal sign-in states must not reach the user, whether the
        // sign-in succeeds or fails.
        EXPECT_EQ(out.text.find("authorizationState"), std::string::npos) << out.text;
    }
    // Without "authorized": false in the scenario the account counts as signed in.
    scenario(json::object());
    const Output signed_in = cli("login < /dev/null");
    EXPECT_EQ(status_of(signed_in), 0) << signed_in.text;
    // Compares the whole output, so a prompt or a connection line in front of the message would
    // fail the test.
    EXPECT_EQ(signed_in.text, "Already signed in to Telegram.\n");
}

// Without a network the sign-in waits after the phone number; the wait says why at once, also
// with stdout a pipe, while the command still waits (it is ended here after a few seconds).
TEST_F(CliTelegram, LoginWithoutANetworkShowsTheConnectionState) {
    scenario({{"authorized", false}, {"offline", true}});
    // The sleep of 5 seconds outlasts the time-out of 4, so stdin is still open when the command
    // is ended and the wait is not cut short by the end of input. cli() is not used because its
    // time-out is 60 seconds. The exit status is not checked, as it is that of timeout.
    const Output out = run("(echo +15550001; sleep 5) | env -u ORVEX_API_ID -u ORVEX_API_HASH "
                           "TDSTUB_SCENARIO=" +
                           quoted(dir_ / "scenario.json") + " timeout 4 " +
                           quoted(dir_ / "orvex-cli") + " login 2>&1");
    // The wait for the link comes before the sign-in, which asks nothing while it is down.
    EXPECT_EQ(out.text.find("Phone number (+ ...): "), std::string::npos) << out.text;
    // The line break after 0:01 belongs to the check: on a pipe the state is a line of its own.
    EXPECT_NE(out.text.find("  Telegram: waiting for the network \u2026 0:01\n"), std::string::npos)
        << out.text;
}

// Also without a network: the sign-in that cannot happen is not put off until the link is up.
TEST_F(CliTelegram, NotSignedInWithoutATerminalFailsAtOnce) {
    scenario({{"authorized", false}, {"offline", true}, {"chats", {demo_chat()}}});
    // A prompt would block on the open stdin until timeout ends the command with 124, so status 1
    // shows that it gave up by itself.
    const Output listing = cli_with_open_stdin("groups");
    EXPECT_EQ(status_of(listing), 1) << listing.text;
    EXPECT_NE(listing.text.find("Run 'orvex-cli login' in a terminal first."), std::string::npos)
        << listing.text;
    EXPECT_EQ(listing.text.find("Phone number"), std::string::npos) << listing.text;

    const Output run_out = cli_with_open_stdin("backtest --group " + std::string(GROUP) +
                                               " --prices " + quoted(DEMO / "xauusd_m1.csv"));
    EXPECT_EQ(status_of(run_out), 1) << run_out.text;
    EXPECT_NE(run_out.text.find("Error: Not signed in to Telegram, and there is no terminal to "
                                "sign in on. Run 'orvex-cli login' in a terminal first.\n"),
              std::string::npos)
        << run_out.text;
    // The run has to fail before it starts on the messages, although the scenario does contain the
    // chat.
    EXPECT_EQ(run_out.text.find("Reading messages"), std::string::npos) << run_out.text;
}

TEST_F(CliTelegram, GroupsListsTheAccountsGroupsWithCredentialsFromEitherPlace) {
    json chat = demo_chat();
    // The listing shows kinds, ids and titles, so the messages are not needed.
    chat["messages"] = json::array();
    const json channel = {
        {"id", -1009876543210},
        {"title", "alpha signals"},
        {"type",
         {{"@type", "chatTypeSupergroup"}, {"supergroup_id", 9876543210}, {"is_channel", true}}}};
    // A basic group's id is listed without its minus sign: -4242 appears as 4242, while the ids of
    // the other two chats keep theirs.
    const json basic = {{"id", -4242},
                        {"title", "Zulu desk"},
                        {"type", {{"@type", "chatTypeBasicGroup"}, {"basic_group_id", 4242}}}};
    // Gold Room comes first here but second in the expected listing, behind alpha signals, so
    // printing the chats in the order received would fail.
    scenario({{"chats", {chat, channel, basic}}});
    const std::string listing =
        "\n"
        "  +------------------------------------------------------------------+\n"
        "  |  YOUR TELEGRAM GROUPS & CHANNELS\n"
        "  +------------------------------------------------------------------+\n"
        "  |  CHANNEL   ID: -1009876543210        [alpha signals]\n"
        "  |  GROUP    ID: -1001234567890        [Gold Room]\n"
        "  |  GROUP    ID: 4242                  [Zulu desk]\n"
        "  +------------------------------------------------------------------+\n"
        "  3 entries found. Paste the ID into the 'Group' tab.\n";
    const Output from_file = cli("groups");
    EXPECT_EQ(status_of(from_file), 0) << from_file.text;
    EXPECT_EQ(from_file.text, listing);

    // From here on the settings file holds no credentials. The same command must first fail,
    // naming the file by its full path, and then succeed with the two variables in the
    // environment.
    credentials(false);
    const Output missing = cli("groups");
    EXPECT_EQ(status_of(missing), 1) << missing.text;
    EXPECT_NE(missing.text.find("API ID is missing or not a number. Set api_id and api_hash in " +
                                (dir_ / "orvex_config.json").string() +
                                ", or ORVEX_API_ID and ORVEX_API_HASH in the environment."),
              std::string::npos)
        << missing.text;
    const Output from_env = cli("groups", "ORVEX_API_ID=12345 ORVEX_API_HASH=0123456789abcdef");
    EXPECT_EQ(status_of(from_env), 0) << from_env.text;
    // The same text as with the settings file: where the credentials come from must not show in
    // the output.
    EXPECT_EQ(from_env.text, listing);
}

} // namespace
