#pragma once

#include "run/memory_client.h"
#include "run/run_listener.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvex::run::testing {

// What a FakeTelegram was asked, shared with the test since the hub owns the client.
struct FakeJournal {
    std::mutex mu;
    std::vector<std::string> calls; // operation names, with their arguments where useful
    int created = 0;

    void add(std::string call) {
        std::lock_guard lock(mu);
        calls.push_back(std::move(call));
    }
    // Compares whole strings, argument included: "connect" does not count "disconnect", and a
    // login request is found only with its phone number, as in "request_login_code:+1".
    int count(const std::string& call) {
        std::lock_guard lock(mu);
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
};

// A Telegram client with a scripted account: authorised or not, an optional cloud password,
// and operations that fail with a given text.
class FakeTelegram : public MemoryClient {
public:
    FakeTelegram(std::shared_ptr<FakeJournal> journal, std::string title,
                 std::vector<Message> messages, std::vector<Dialog> dialogs = {})
        : MemoryClient(std::move(title), std::move(messages), std::move(dialogs)),
          journal_(std::move(journal)) {}

    bool authorized = true;
    std::string code = "12345";
    std::optional<std::string> cloud_password;
    // Looked up after the call is journalled and after hangs, so a failed call still shows in the
    // journal, and a name in both sets hangs.
    std::map<std::string, std::string> failures; // operation name -> failure text
    // Operations that go unanswered: they wait for their CallScope's stop request.
    std::set<std::string> hangs;
    // The link's state as time goes on; up from the start when empty.
    std::function<Connection()> link;

    // Not journalled, unlike the other operations: the link may be polled any number of times,
    // which would make exact comparisons of the call list depend on timing.
    Connection connection() override { return link ? link() : Connection::Ready; }

    void connect() override { step("connect"); }
    bool is_authorized() override {
        step("is_authorized");
        return authorized;
    }
    void request_login_code(const std::string& phone) override {
        step("request_login_code", phone);
    }
    // The code is checked before the cloud password, so a wrong code is reported as such even on
    // an account that has a password. With a password set, the right code leaves authorized
    // unchanged and the sign-in has to be completed by sign_in_password.
    void sign_in_code(const std::string& phone, const std::string& typed) override {
        step("sign_in_code", phone + "/" + typed);
        if (typed != code) {
            throw WrongLoginAnswer("PHONE_CODE_INVALID");
        }
        if (cloud_password) {
            throw PasswordNeeded();
        }
        authorized = true;
    }
    void sign_in_password(const std::string& password) override {
        step("sign_in_password", password);
        // Without a cloud password on the account any answer is refused, the empty one included.
        if (!cloud_password || password != *cloud_password) {
            throw WrongLoginAnswer("PASSWORD_HASH_INVALID");
        }
        authorized = true;
    }
    Entity resolve_entity(std::int64_t group_id) override {
        step("resolve_entity", std::to_string(group_id));
        return MemoryClient::resolve_entity(group_id);
    }
    std::optional<Message> first_message(std::int64_t chat_id) override {
        step("first_message");
        return MemoryClient::first_message(chat_id);
    }
    // One journal entry stands for the whole iteration, however many messages visit is given.
    HistoryOutcome iterate_messages(std::int64_t chat_id, std::optional<engine::Timestamp> start,
                                    const std::function<bool(const Message&)>& visit) override {
        step("iterate_messages");
        return MemoryClient::iterate_messages(chat_id, start, visit);
    }
    std::vector<Dialog> list_dialogs() override {
        step("list_dialogs");
        return MemoryClient::list_dialogs();
    }
    void disconnect() override { step("disconnect"); }

private:
    // Journals first, then hangs or fails, and returns only if the operation may go ahead. Callers
    // therefore call it before they change or return anything.
    void step(const std::string& name, const std::string& arg = "") {
        // An empty argument leaves the bare name, so sending an empty password is journalled as
        // "sign_in_password" with no colon.
        journal_->add(arg.empty() ? name : name + ":" + arg);
        if (hangs.count(name) != 0) {
            // The stop request comes from the caller's CallScope. Without a current scope there is
            // nothing to wait for, and the loop ends at once; both ways end in Stopped.
            const CallScope* scope = CallScope::current();
            while (scope != nullptr && !scope->stop().stop_requested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            throw Stopped();
        }
        const auto failure = failures.find(name);
        if (failure != failures.end()) {
            throw TelegramError(failure->second);
        }
    }

    std::shared_ptr<FakeJournal> journal_;
};

// A window stand-in: records every line and prompt, answers prompts from a queue.
class RecordingUi : public RunListener {
public:
    struct Prompt {
        std::string title, prompt;
        bool secret;
    };

    void log(const std::string& text, Tag tag) override {
        std::lock_guard lock(mu_);
        lines_.push_back({text, tag});
    }
    void log_batch(const std::vector<LogLine>& lines) override {
        std::lock_guard lock(mu_);
        lines_.insert(lines_.end(), lines.begin(), lines.end());
        ++batches_;
    }
    // Records the prompt before it looks for an answer, so unanswered prompts are counted too. An
    // empty queue gives "" at once instead of blocking, which the login dialogue takes as a
    // cancelled phone or code prompt.
    std::string ask(const std::string& title, const std::string& prompt, bool secret) override {
        std::lock_guard lock(mu_);
        prompts_.push_back({title, prompt, secret});
        if (answers_.empty()) {
            return "";
        }
        std::string answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    void running_changed(bool running) override {
        std::lock_guard lock(mu_);
        // Counts the ends of runs: a change to running adds nothing.
        finished_ += running ? 0 : 1;
    }
    void progress(const Progress& p) override {
        std::lock_guard lock(mu_);
        // Kept apart from the log lines, so progress shows up neither in lines() nor in
        // transcript().
        progress_.push_back(p);
    }
    std::vector<Progress> progress_reports() {
        std::lock_guard lock(mu_);
        return progress_;
    }

    // Whether a progress line held part, waiting up to `wait` for one.
    bool progress_said(const std::string& part,
                       std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
        const auto until = std::chrono::steady_clock::now() + wait;
        // Looks at least once, even with a wait of zero. With a wait of 50 ms it looks at about 0,
        // 20 and 40 ms, then sleeps past the deadline and returns false without a further look.
        do {
            {
                // The inner block releases the lock before the sleep; holding it would keep
                // progress() from adding the line being waited for.
                std::lock_guard lock(mu_);
                for (const Progress& p : progress_) {
                    if (p.line.text.find(part) != std::string::npos) {
                        return true;
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }

    void answer(std::string text) {
        std::lock_guard lock(mu_);
        answers_.push_back(std::move(text));
    }
    // Returns a copy made under the lock, as the other getters do, so the caller can walk it while
    // a run goes on logging.
    std::vector<LogLine> lines() {
        std::lock_guard lock(mu_);
        return lines_;
    }
    // The lines as the terminal shows them: text, then "  <tag>" when tagged.
    std::string transcript() {
        std::lock_guard lock(mu_);
        std::string out;
        for (const auto& l : lines_) {
            out += l.text + (l.tag == Tag::None ? "" : "  <" + std::string(tag_name(l.tag)) + ">") +
                   "\n";
        }
        return out;
    }
    std::vector<Prompt> prompts() {
        std::lock_guard lock(mu_);
        return prompts_;
    }
    int batches() {
        std::lock_guard lock(mu_);
        return batches_;
    }
    int finished_count() {
        std::lock_guard lock(mu_);
        return finished_;
    }

private:
    std::mutex mu_;
    std::vector<Progress> progress_;
    std::vector<LogLine> lines_;
    std::vector<Prompt> prompts_;
    std::deque<std::string> answers_;
    int batches_ = 0;
    int finished_ = 0;
};

} // namespace orvex::run::testing
