#pragma once

#include "engine/candle_series.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace orvex::run {

// A failure of the Telegram client; what() is the text the user sees.
class TelegramError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sign-in with the login code was refused because the account needs its cloud password.
class PasswordNeeded : public TelegramError {
public:
    PasswordNeeded() : TelegramError("The account needs its cloud password.") {}
};

// A sign-in refused for a wrong login code or cloud password; the same step can be taken again.
class WrongLoginAnswer : public TelegramError {
public:
    using TelegramError::TelegramError;
};

// A wait for Telegram that ended because the caller asked to stop.
class Stopped : public TelegramError {
public:
    Stopped() : TelegramError("Stopped.") {}
};

// How long the client waits for Telegram where Telegram gives no sign of being done; tests
// shorten them.
struct TelegramWaits {
    // The longest wait for a chat to be brought up to date before its end is trusted.
    std::chrono::milliseconds catch_up{15000};
    // Without a word from Telegram, a chat counts as up to date after this long without news.
    std::chrono::milliseconds quiet{3000};
    // Longer flood waits end a history read early instead of being waited out.
    std::chrono::seconds flood_limit{15 * 60};
    // Added to each flood wait, as Telegram rounds its waits down.
    std::chrono::milliseconds flood_margin{1000};
};

// What creating a client needs.
struct ClientSettings {
    std::filesystem::path session_path;
    std::int64_t api_id = 0;
    std::string api_hash;
    std::filesystem::path library_path; // the Telegram library, loaded at run time
    TelegramWaits waits;
    // The session_name of the settings when it named the session of a program folder that has
    // moved, and session_path is the one in the program folder now.
    std::optional<std::filesystem::path> session_moved_from = std::nullopt;
};

// One chat message. id grows with time within a chat and is consecutive in channels and
// supergroups; text is absent for messages without text. edited is the time of the last edit:
// the text is then the edited one. ids_per_account marks the messages of basic groups (and
// private chats), whose ids count the account's messages in all such chats, so that gaps between
// them say nothing about deleted messages. reply_to is the message of the same chat it answers;
// forwarded_from marks a post forwarded from elsewhere, with the original sender's name (empty
// when hidden).
struct Message {
    std::int64_t id = 0;
    engine::Timestamp date{};
    std::optional<std::string> text;
    std::optional<engine::Timestamp> edited{};
    bool ids_per_account = false;
    std::optional<std::int64_t> reply_to{};
    std::optional<std::string> forwarded_from{};
};

// What a read of a chat's history found out beside its messages.
struct HistoryOutcome {
    // Set when the read ended early because Telegram's flood limit asked for a longer wait than
    // is waited out (or asked once too often); the messages read until then were handed on.
    std::optional<std::chrono::seconds> flood_wait;
    // The date of the last message that the caller took.
    std::optional<engine::Timestamp> last_date;
    // Set when the group hides its history from new members: the date from which it is shown.
    std::optional<engine::Timestamp> visible_from;
    // Messages taken from the basic group that the supergroup was upgraded from.
    long basic_group_messages = 0;
    // The read reached the chat's end without Telegram confirming that it had brought the chat
    // up to date: newer messages may be missing.
    bool may_lack_newest = false;
};

// A resolved group or channel.
struct Entity {
    std::int64_t chat_id = 0;
    std::string title;
};

enum class EntityKind { BroadcastChannel, Supergroup, BasicGroup, Other };

// One dialog of the account; entity_id is the channel, supergroup or basic group id (0 when
// the dialog has none).
struct Dialog {
    std::string name;
    EntityKind kind = EntityKind::Other;
    std::int64_t entity_id = 0;
};

// The link to Telegram as the client library reports it; Updating and Ready are up.
enum class Connection { WaitingForNetwork, ConnectingToProxy, Connecting, Updating, Ready };

// What the sign-in waits for after the phone number (or the email address) was sent.
enum class LoginStep { Code, EmailAddress, EmailCode, Password, Done };

// How the calling thread's Telegram calls wait. While a scope lives, calls made on the thread that
// created it end with Stopped within about a second of a stop request, and status lines (what is
// being waited for) go to status on that same thread; a countdown goes to ticker, each line
// standing for the previous one (nowhere when ticker is empty). Scopes nest; the innermost counts.
class CallScope {
public:
    using StatusSink = std::function<void(const std::string& line)>;

    CallScope(std::stop_token stop, StatusSink status, StatusSink ticker = nullptr);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    // The scope of the calling thread, or nullptr.
    static const CallScope* current();
    const std::stop_token& stop() const { return stop_; }
    void status(const std::string& line) const;
    void tick(const std::string& line) const;

private:
    std::stop_token stop_;
    StatusSink status_;
    StatusSink ticker_;
    const CallScope* outer_;
};

// The operations of the Telegram user API that the run and the group listing use. All calls
// block the calling worker thread and honour its CallScope; failures throw TelegramError.
class TelegramClient {
public:
    virtual ~TelegramClient() = default;

    virtual void connect() = 0;
    // The link's state now, without waiting; a client without a network link is always Ready.
    virtual Connection connection() { return Connection::Ready; }
    virtual bool is_authorized() = 0;
    virtual void request_login_code(const std::string& phone) = 0;
    // The step the sign-in waits for after request_login_code or send_login_email; throws
    // TelegramError with a text that says what to do when that step cannot be taken here.
    virtual LoginStep login_step() { return LoginStep::Code; }
    virtual void send_login_email(const std::string& address);
    // Both sign-ins with a code throw PasswordNeeded when the account has a cloud password; the
    // three sign-ins throw WrongLoginAnswer for a wrong code or password.
    virtual void sign_in_code(const std::string& phone, const std::string& code) = 0;
    virtual void sign_in_email_code(const std::string& code);
    virtual void sign_in_password(const std::string& password) = 0;
    // group_id as typed in the Group ID field: "-100…" for channels and supergroups, a bare
    // positive number for a basic group.
    virtual Entity resolve_entity(std::int64_t group_id) = 0;
    virtual std::optional<Message> first_message(std::int64_t chat_id) = 0;
    // Calls visit for each message from start on (all when absent), oldest first, until visit
    // returns false or no message is left; tells what else the read found out.
    virtual HistoryOutcome iterate_messages(std::int64_t chat_id,
                                            std::optional<engine::Timestamp> start,
                                            const std::function<bool(const Message&)>& visit) = 0;
    virtual std::vector<Dialog> list_dialogs() = 0;
    // Closes the connection; the session store keeps the authorisation.
    virtual void disconnect() = 0;
};

// The "create" operation: a client that is not yet connected.
using ClientFactory = std::function<std::unique_ptr<TelegramClient>(const ClientSettings&)>;

} // namespace orvex::run
