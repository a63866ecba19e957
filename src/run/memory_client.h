#pragma once

#include "run/telegram_client.h"

#include <memory>
#include <string>
#include <vector>

namespace orvex::run {

// A Telegram client over one chat held in memory, always authorised: it lets orvex-cli run a
// backtest on exported messages. Messages are served in the order of their ids.
class MemoryClient : public TelegramClient {
public:
    // The messages in the order of their ids, in parts that a chat read once lets go as it goes.
    using Chat = std::vector<std::vector<Message>>;

    MemoryClient(std::string title, std::vector<Message> messages,
                 std::vector<Dialog> dialogs = {});
    // Over a chat from read_once_chat, shared, not copied. The chat is read once: once no other
    // client holds it, each part is let go when it has been read, so that a large chat does not
    // stay held beside what the run makes of it.
    MemoryClient(std::string title, std::shared_ptr<Chat> chat);

    void connect() override {}
    bool is_authorized() override { return true; }
    void request_login_code(const std::string&) override {}
    void sign_in_code(const std::string&, const std::string&) override {}
    void sign_in_password(const std::string&) override {}
    Entity resolve_entity(std::int64_t group_id) override;
    std::optional<Message> first_message(std::int64_t chat_id) override;
    HistoryOutcome iterate_messages(std::int64_t chat_id, std::optional<engine::Timestamp> start,
                                    const std::function<bool(const Message&)>& visit) override;
    std::vector<Dialog> list_dialogs() override { return dialogs_; }
    void disconnect() override {}

protected:
    std::string title_;
    std::shared_ptr<Chat> chat_;
    std::vector<Dialog> dialogs_;
    bool read_once_ = false;
};

// Sorts the messages by id, keeping the order of equal ids; passes over messages in order.
void in_id_order(std::vector<Message>& messages);

// The messages, in the order of their ids, as a chat for clients that read it once.
std::shared_ptr<MemoryClient::Chat> read_once_chat(std::vector<Message> messages);

} // namespace orvex::run
