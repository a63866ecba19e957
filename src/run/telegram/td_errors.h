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

// A flood wait that is not waited out: longer than the limit, or asked for once too often.
class FloodLimit : public TelegramError {
public:
    explicit FloodLimit(std::chrono::seconds wait) : TelegramError(flood_text(wait)), wait_(wait) {}
    std::chrono::seconds wait() const { return wait_; }

private:
    std::chrono::seconds wait_;
};

// A refused sign-in step as the user's failure: Telegram's error names said plainly, and a wrong
// code or password as WrongLoginAnswer.
[[noreturn]] void throw_sign_in_failure(const TdError& e);

} // namespace orvex::run::telegram
