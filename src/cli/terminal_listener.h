#pragma once

#include "run/run_listener.h"

#include <string>
#include <vector>

namespace orvex::cli {

// Where the sign-in prompts may read their answers.
enum class Prompts {
    TerminalOnly, // only from a terminal on stdin; otherwise the prompt fails
    Stdin,        // from stdin, whatever it is (a terminal, a pipe, a file)
};

// Writes terminal lines to stdout, coloured by tag when stdout is a terminal, and asks the
// sign-in questions on stderr, reading the answers from stdin (a secret one without echo).
class TerminalListener : public run::RunListener {
public:
    explicit TerminalListener(Prompts prompts);

    void log(const std::string& text, run::Tag tag) override;
    void log_batch(const std::vector<run::LogLine>& lines) override;
    // Throws run::TelegramError pointing to "orvex-cli login" when prompts are TerminalOnly and
    // stdin is no terminal; the empty text at the end of the input.
    std::string ask(const std::string& title, const std::string& prompt, bool secret) override;
    void running_changed(bool) override {}
    // The wait for Telegram's link on stderr: renewed in place on a terminal, else each new
    // state once.
    void progress(const run::Progress& p) override;

    // True once a question was asked.
    bool prompted() const { return prompted_; }

private:
    Prompts prompts_;
    bool colour_;
    bool prompted_ = false;
    std::string last_wait_; // the last waiting line without its time
};

} // namespace orvex::cli
