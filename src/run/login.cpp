#include "run/login.h"

namespace orvex::run {

namespace {

std::string ask_or_cancel(RunListener& ui, const std::string& prompt) {
    std::string answer = ui.ask("ORVEX Login", prompt, false);
    if (answer.empty()) {
        throw TelegramError("Login cancelled.");
    }
    return answer;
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
            client.sign_in_code(phone, ask_or_cancel(ui, "Verification code:"));
        } else if (step == LoginStep::EmailCode) {
            ui.log("Code sent to your email \u2026", Tag::Warn);
            client.sign_in_email_code(ask_or_cancel(ui, "Email code:"));
        } else if (step == LoginStep::Password) {
            throw PasswordNeeded();
        }
    } catch (const PasswordNeeded&) {
        ui.log("2FA detected \u2026", Tag::Warn);
        client.sign_in_password(ui.ask("ORVEX 2FA", "Cloud password:", true));
    }
    ui.log("Login successful.", Tag::Win);
}

} // namespace orvex::run
