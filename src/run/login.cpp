#include "run/login.h"

namespace orvex::run {

void _do_login(TelegramClient& client, RunListener& ui) {
    const std::string phone = ui.ask("ORVEX Login", "Phone number (+ ...):", false);
    if (phone.empty()) {
        throw TelegramError("Login cancelled.");
    }
    client.request_login_code(phone);
    ui.log("Code sent \u2026", "warn");
    const std::string code = ui.ask("ORVEX Login", "Verification code:", false);
    if (code.empty()) {
        throw TelegramError("Login cancelled.");
    }
    try {
        client.sign_in_code(phone, code);
    } catch (const PasswordNeeded&) {
        ui.log("2FA detected \u2026", "warn");
        client.sign_in_password(ui.ask("ORVEX 2FA", "Cloud password:", true));
    }
    ui.log("Login successful.", "win");
}

} // namespace orvex::run
