/*
 * Moves a TDLib session through its authorisation states, from the first parameters to signed in.
 * Each step sends a query, and the state name that the session then reports decides what comes
 * next; login_step_of turns that name into a LoginStep or into an error for the user. The expected
 * order is connect, request_login_code, login_step, and then the sign-in that the returned step
 * names. An email address step goes back to login_step, and a code may still lead to the cloud
 * password. The TdSession holds the state, so the functions keep none between calls.
 */
#include "run/telegram/authorization.h"

#include <filesystem>

namespace orvex::run::telegram {

namespace {

// The step a sign-in waits for in an authorisation state.
LoginStep login_step_of(const std::string& state) {
    // The states for parameters and phone number have no step here and would end in the last
    // throw, so login_step waits until they have passed.
    if (state == "authorizationStateWaitCode") {
        return LoginStep::Code;
    }
    if (state == "authorizationStateWaitEmailAddress") {
        return LoginStep::EmailAddress;
    }
    if (state == "authorizationStateWaitEmailCode") {
        return LoginStep::EmailCode;
    }
    if (state == "authorizationStateWaitPassword") {
        return LoginStep::Password;
    }
    if (state == "authorizationStateReady") {
        return LoginStep::Done;
    }
    if (state == "authorizationStateWaitRegistration") {
        throw TelegramError("This phone number has no Telegram account yet. Create the account "
                            "in a Telegram app first, then sign in here.");
    }
    if (state == "authorizationStateWaitPremiumPurchase") {
        throw TelegramError("Telegram asks for a Telegram Premium subscription before this "
                            "number can sign in from a new app. Sign in once in an official "
                            "Telegram app, then try again here.");
    }
    if (state == "authorizationStateLoggingOut" || state == "authorizationStateClosing" ||
        state == "authorizationStateClosed") {
        throw TelegramError(SESSION_CLOSED_TEXT);
    }
    // Catches every state not named above, so a state that a newer TDLib adds ends in a message
    // and not in a wrong step.
    throw TelegramError("Telegram asks for a sign-in step that ORVEX cannot take (for example "
                        "a confirmation on another device). Sign in with a Telegram app first.");
}

void sign_in_step(TdSession& session, json query) {
    try {
        session.request_once(std::move(query));
    } catch (const TdError& e) {
        // Turns TDLib's refusal into the user's text; exceptions other than TdError pass through
        // unchanged.
        throw_sign_in_failure(e);
    }
}

// The sign-in after a code or password was accepted: done, or the cloud password next.
void finish_sign_in(TdSession& session, const std::string& left_state) {
    // left_state must be the state the query was sent in. With another name the wait would accept
    // the old state at once and report a step that is already answered.
    const std::string now =
        session.wait_state([&](const std::string& s) { return s != left_state; });
    const LoginStep step = login_step_of(now);
    // Reached from the code sign-ins, for example WaitCode to WaitPassword. sign_in_password
    // cannot get here, because its wait excludes that very state.
    if (step == LoginStep::Password) {
        throw PasswordNeeded();
    }
    // An accepted email code may, for instance, be followed by a request for another code, which
    // this sign-in does not go on to.
    if (step != LoginStep::Done) {
        throw TelegramError("Telegram asks for a further sign-in step that ORVEX cannot "
                            "take. Sign in with a Telegram app first.");
    }
}

} // namespace

void connect(TdSession& session) {
    // A TDLib instance starts to send updates only after its first request, so this one sets it
    // going. Its answer is not used; the state comes from the wait below.
    session.request_once({{"@type", "getAuthorizationState"}});
    const std::string now = session.wait_state([](const std::string& s) { return !s.empty(); });
    // A session already past this state skips the block, so the parameters are not sent a second
    // time.
    if (now == "authorizationStateWaitTdlibParameters") {
        const ClientSettings& s = session.settings();
        // The absolute path ties a relative session_path to the working directory of this moment.
        // The chat and message databases are on, so TDLib keeps both across restarts; files and
        // secret chats are not kept.
        session.request_once(
            {{"@type", "setTdlibParameters"},
             {"use_test_dc", false},
             {"database_directory", std::filesystem::absolute(s.session_path).string()},
             {"files_directory", ""},
             {"database_encryption_key", ""},
             {"use_file_database", false},
             {"use_chat_info_database", true},
             {"use_message_database", true},
             {"use_secret_chats", false},
             {"api_id", s.api_id},
             {"api_hash", s.api_hash},
             {"system_language_code", "en"},
             {"device_model", "ORVEX"},
             {"system_version", ""},
             {"application_version", "1.0"}});
        session.wait_state([](const std::string& now_state) {
            return now_state != "authorizationStateWaitTdlibParameters";
        });
    }
    // The predicate accepts any state, so this reads the current one without waiting for a change.
    const std::string reached = session.wait_state([](const std::string&) { return true; });
    if (reached == "authorizationStateClosing" || reached == "authorizationStateLoggingOut") {
        throw TelegramError(SESSION_CLOSED_TEXT);
    }
}

// Returns once TDLib has accepted the number; waiting for the state that follows is left to
// login_step.
void request_login_code(TdSession& session, const std::string& phone) {
    sign_in_step(session, {{"@type", "setAuthenticationPhoneNumber"},
                           {"phone_number", phone},
                           {"settings", nullptr}});
}

LoginStep login_step(TdSession& session) {
    // TDLib sends the new state before it answers the step that caused it.
    return login_step_of(session.wait_state([](const std::string& s) {
        return s != "authorizationStateWaitPhoneNumber" &&
               s != "authorizationStateWaitTdlibParameters";
    }));
}

void send_login_email(TdSession& session, const std::string& address) {
    sign_in_step(session, {{"@type", "setAuthenticationEmailAddress"}, {"email_address", address}});
    // Without this wait a login_step called next could still see the old state and ask for the
    // address again.
    session.wait_state(
        [](const std::string& s) { return s != "authorizationStateWaitEmailAddress"; });
}

void sign_in_code(TdSession& session, const std::string& code) {
    sign_in_step(session, {{"@type", "checkAuthenticationCode"}, {"code", code}});
    finish_sign_in(session, "authorizationStateWaitCode");
}

void sign_in_email_code(TdSession& session, const std::string& code) {
    // The code is wrapped in a typed object because TDLib also accepts other proofs of an email
    // address here.
    sign_in_step(session,
                 {{"@type", "checkAuthenticationEmailCode"},
                  {"code", {{"@type", "emailAddressAuthenticationCode"}, {"code", code}}}});
    finish_sign_in(session, "authorizationStateWaitEmailCode");
}

void sign_in_password(TdSession& session, const std::string& password) {
    // A wrong password throws here, before finish_sign_in could wait for a state change that would
    // not come.
    sign_in_step(session, {{"@type", "checkAuthenticationPassword"}, {"password", password}});
    finish_sign_in(session, "authorizationStateWaitPassword");
}

} // namespace orvex::run::telegram
