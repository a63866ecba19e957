#pragma once

#include "run/telegram_client.h"

#include <filesystem>
#include <memory>
#include <string>

namespace orvex::run {

namespace telegram {
class TdSession;
} // namespace telegram

// The Telegram client over TDLib's JSON interface (its parts live in run/telegram/). Creating it
// loads the library of settings.library_path once per process (throws TelegramError naming the
// file when that fails) and routes TDLib's own log to a file beside the session store.
class TdlibClient : public TelegramClient {
public:
    explicit TdlibClient(ClientSettings settings);
    ~TdlibClient() override;
    TdlibClient(const TdlibClient&) = delete;
    TdlibClient& operator=(const TdlibClient&) = delete;

    void connect() override;
    Connection connection() override;
    bool is_authorized() override;
    void request_login_code(const std::string& phone) override;
    LoginStep login_step() override;
    void send_login_email(const std::string& address) override;
    void sign_in_code(const std::string& phone, const std::string& code) override;
    void sign_in_email_code(const std::string& code) override;
    void sign_in_password(const std::string& password) override;
    Entity resolve_entity(std::int64_t group_id) override;
    std::optional<Message> first_message(std::int64_t chat_id) override;
    HistoryOutcome iterate_messages(std::int64_t chat_id, std::optional<engine::Timestamp> start,
                                    const std::function<bool(const Message&)>& visit) override;
    std::vector<Dialog> list_dialogs() override;
    void disconnect() override;

private:
    std::unique_ptr<telegram::TdSession> session_;
};

// A ClientFactory that creates TdlibClient objects.
std::unique_ptr<TelegramClient> make_tdlib_client(const ClientSettings& settings);

} // namespace orvex::run
