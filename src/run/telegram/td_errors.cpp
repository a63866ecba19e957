/*
 * Turns TDLib's error answers into failures a user can read. A sign-in error is tested first for a
 * flood wait, then for a mistyped answer that can be entered again, and last for other known
 * names.
 */
#include "run/telegram/td_errors.h"

#include <charconv>
#include <map>

namespace orvex::run::telegram {

std::optional<std::chrono::seconds> flood_wait(const TdError& e) {
    static const std::string MARK = "retry after ";
    const std::string text = e.what();
    const auto at = text.find(MARK);
    if (e.code() != 429 || at == std::string::npos) {
        return std::nullopt;
    }
    long long seconds = 0;
    // "Too Many Requests: retry after 17" gives 17 seconds; parsing stops at the first character
    // that is no digit. No digits, or a number too large for long long, gives no wait.
    const char* first = text.data() + at + MARK.size();
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), seconds);
    if (ec != std::errc() || end == first) {
        return std::nullopt;
    }
    return std::chrono::seconds(seconds);
}

std::string flood_text(std::chrono::seconds wait) {
    return "Telegram's flood limit: it asks to wait " + std::to_string(wait.count()) +
           " s before the next request. Try again later.";
}

void throw_sign_in_failure(const TdError& e) {
    static const std::map<std::string, std::string> TEXTS = {
        {"PHONE_NUMBER_INVALID", "The phone number is not valid."},
        {"PHONE_NUMBER_BANNED", "Telegram has banned this phone number."},
        {"PHONE_CODE_EXPIRED", "The login code has expired. Sign in again for a new one."},
        {"EMAIL_ADDRESS_INVALID", "The email address is not valid."},
    };
    // TDLib keeps its state after these: the same step can simply be taken again.
    static const std::map<std::string, std::string> WRONG_ANSWERS = {
        {"PHONE_CODE_INVALID", "The login code is wrong."},
        {"EMAIL_CODE_INVALID", "The email code is wrong."},
        {"PASSWORD_HASH_INVALID", "The cloud password is wrong."},
    };
    if (const auto wait = flood_wait(e)) {
        throw TelegramError(flood_text(*wait));
    }
    // The whole error text has to equal the key. The separate exception type lets a caller ask for
    // the same answer again instead of giving up.
    if (const auto wrong = WRONG_ANSWERS.find(e.what()); wrong != WRONG_ANSWERS.end()) {
        throw WrongLoginAnswer(wrong->second);
    }
    const auto known = TEXTS.find(e.what());
    // A name missing from the table reaches the user as TDLib sent it.
    throw TelegramError(known != TEXTS.end() ? known->second : e.what());
}

} // namespace orvex::run::telegram
