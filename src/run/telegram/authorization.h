#pragma once

#include "run/telegram/td_session.h"
#include "run/telegram_client.h"

#include <string>

namespace orvex::run::telegram {

// The authorisation states of a session and the sign-in steps that move it on. Each step
// waits for the state it leads to; refused steps throw TelegramError with the user's text.

// Hands TDLib its parameters when it asks for them and waits for the state they lead to:
// signed in, or waiting for a sign-in step. Throws when the session is closing.
void connect(TdSession& session);

void request_login_code(TdSession& session, const std::string& phone);
// The step the sign-in waits for after the phone number or the email address; throws what the
// user has to do for the states that this sign-in cannot answer.
LoginStep login_step(TdSession& session);
void send_login_email(TdSession& session, const std::string& address);
// The three sign-ins end signed in, or throw PasswordNeeded when the cloud password is next.
void sign_in_code(TdSession& session, const std::string& code);
void sign_in_email_code(TdSession& session, const std::string& code);
void sign_in_password(TdSession& session, const std::string& password);

} // namespace orvex::run::telegram
