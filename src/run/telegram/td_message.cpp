/*
 * Turns TDLib's JSON message objects into the run's Message records and converts between TDLib's
 * message ids and server ids. to_message does the whole conversion, leaving the choice of text and
 * the reply target to two helpers. The functions keep no state; missing optional fields become
 * absent values, while a missing id throws.
 */
#include "run/telegram/td_message.h"

#include <optional>
#include <set>
#include <string>

namespace orvex::run::telegram {

using nlohmann::json;

namespace {

constexpr int SERVER_ID_SHIFT = 20;
// The low 20 bits, 1048575: id 5242880 is 5 << 20, so server message 5, while 5242881 has a low
// bit set and is not a server id.
constexpr std::int64_t LOCAL_ID_MASK = (std::int64_t{1} << SERVER_ID_SHIFT) - 1;

engine::Timestamp time_of(std::int64_t unix_seconds) {
    return engine::Timestamp(std::chrono::seconds(unix_seconds));
}

// The text of a text message, the caption of a captioned one; absent for every other kind.
std::optional<std::string> message_text(const json& content) {
    static const std::set<std::string> CAPTIONED = {
        "messagePhoto",     "messageVideo",     "messageDocument",  "messageAudio",
        "messageAnimation", "messageVoiceNote", "messagePaidMedia",
    };
    const std::string type = content.value("@type", "");
    const json* formatted = nullptr;
    if (type == "messageText" && content.contains("text")) {
        formatted = &content["text"];
    } else if (CAPTIONED.count(type) > 0 && content.contains("caption")) {
        formatted = &content["caption"];
    }
    if (formatted == nullptr || !formatted->is_object()) {
        return std::nullopt;
    }
    // An object without a text field gives an empty string, not an absent text.
    return formatted->value("text", "");
}

// The message of the same chat that this one answers; absent for a reply to another chat's
// message or to a story.
std::optional<std::int64_t> replied_message(const json& message) {
    const auto reply = message.find("reply_to");
    if (reply == message.end() || !reply->is_object() ||
        reply->value("@type", "") != "messageReplyToMessage") {
        return std::nullopt;
    }
    const std::int64_t id = reply->value("message_id", std::int64_t{0});
    // Zero needs its own test because its low bits are clear, so is_server_message would accept
    // it.
    if (id == 0 || !is_server_message(id) ||
        reply->value("chat_id", std::int64_t{0}) != message.value("chat_id", std::int64_t{0})) {
        return std::nullopt;
    }
    return server_id(id);
}

} // namespace

bool is_server_message(std::int64_t tdlib_id) { return (tdlib_id & LOCAL_ID_MASK) == 0; }

std::int64_t server_id(std::int64_t tdlib_id) { return tdlib_id >> SERVER_ID_SHIFT; }

std::int64_t next_server_message(std::int64_t tdlib_id) {
    // Also steps on from a local id: 5242881 shifts down to 5 and gives 6 << 20 = 6291456.
    return (server_id(tdlib_id) + 1) << SERVER_ID_SHIFT;
}

std::int64_t id_of(const json& message) { return message.at("id").get<std::int64_t>(); }

Message to_message(const json& message) {
    Message msg;
    msg.id = server_id(id_of(message));
    msg.date = time_of(message.value("date", std::int64_t{0}));
    msg.text = message_text(message.value("content", json::object()));
    // A missing or zero edit_date leaves edited absent, rather than set to 1970.
    if (const std::int64_t edited = message.value("edit_date", std::int64_t{0}); edited > 0) {
        msg.edited = time_of(edited);
    }
    msg.reply_to = replied_message(message);
    return msg;
}

} // namespace orvex::run::telegram
