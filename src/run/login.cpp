#include "run/login.h"

#include <functional>

namespace orvex::run {

namespace {

// A wrong code or password is asked for again this many times.
constexpr int WRONG_ANSWER_RETRIES = 3;

std::string ask_or_cancel(RunListener& ui, const std::string& prompt) {
    std::string answer = ui.ask("ORVEX Login", prompt, false);
    if (answer.empty()) {
        throw TelegramError("Login cancelled.");
    }
    return answer;
}

// Takes one sign-in step with the user's answer; Telegram keeps its state after a wrong one, so
// the same step is taken again with a new answer, without a new code.
void answered_step(RunListener& ui, const std::function<std::string()>& ask,
                   const std::function<void(const std::string&)>& step) {
    for (int retry = 0;; ++retry) {
        try {
            step(ask());
            return;
        } catch (const WrongLoginAnswer& e) {
            if (retry == WRONG_ANSWER_RETRIES) {
                throw;
            }
            ui.log(std::string(e.what()) + " Enter it again.", Tag::Warn);
        }
    }
}

} // namespace

void _do_login(TelegramClient& client, RunListener& ui) {
    const std::string phone = ask_or_cancel(ui, "Phone number (+ ...):");
    client.request_login_code(phone);
    LoginStep step = client.login_step();
    if (step == LoginStep::EmailAddress) {
        client.send_login_email(
            ask_or_cancel(ui, "Email address (Telegram sends the login code there):"));
        step = client.login_step();
    }
    try {
        if (step == LoginStep::Code) {
            ui.log("Code sent \u2026", Tag::Warn);
            answered_step(
                ui, [&] { return ask_or_cancel(ui, "Verification code:"); },
                [&](const std::string& code) { client.sign_in_code(phone, code); });
        } else if (step == LoginStep::EmailCode) {
            ui.log("Code sent to your email \u2026", Tag::Warn);
            answered_step(
                ui, [&] { return ask_or_cancel(ui, "Email code:"); },
                [&](const std::string& code) { client.sign_in_email_code(code); });
        } else if (step == LoginStep::Password) {
            throw PasswordNeeded();
        }
    } catch (const PasswordNeeded&) {
        ui.log("2FA detected \u2026", Tag::Warn);
        answered_step(
            ui, [&] { return ui.ask("ORVEX 2FA", "Cloud password:", true); },
            [&](const std::string& password) { client.sign_in_password(password); });
    }
    ui.log("Login successful.", Tag::Win);
}

} // namespace orvex::run
