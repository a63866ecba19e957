#pragma once

#include "run/run_listener.h"
#include "run/telegram_client.h"

namespace orvex::run {

// The sign-in dialogue on a connected client that is not authorised: phone number, the email
// address when Telegram asks for one, the login code (by SMS/app or by email) and, when the
// account has one, the cloud password; a wrong code or password is asked for again a few times.
// Throws TelegramError, with the text "Login cancelled." when the phone or code prompt is left
// empty.
void _do_login(TelegramClient& client, RunListener& ui);

} // namespace orvex::run
