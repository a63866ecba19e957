#pragma once

#include "run/telegram_client.h"

#include <chrono>
#include <optional>
#include <string>

namespace orvex::run::telegram {

// The text of a session that ended elsewhere (signed out on another device or by Telegram).
inline constexpr char SESSION_CLOSED_TEXT[] =
    "The Telegram session was closed (signed out on another device or by Telegram). "
    "Sign in again.";

// An error answer of TDLib; the code tells "not found" (404) from other failures.
class TdError : public TelegramError {
public:
    TdError(int code, const std::string& message) : TelegramError(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// The wait of a 429 "Too Many Requests: retry after N" answer.
std::optional<std::chrono::seconds> flood_wait(const TdError& e);

// The user's text for a flood wait that is not waited out.
std::string flood_text(std::chrono::seconds wait);

// The user's text for a refused sign-in step: Telegram's error names, said plainly.
std::string sign_in_text(const TdError& e);

} // namespace orvex::run::telegram
