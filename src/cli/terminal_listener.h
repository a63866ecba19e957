#pragma once

#include "cli/cli_common.h"
#include "run/run_listener.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace orvex::cli {

// Where the sign-in prompts may read their answers.
enum class Prompts {
    TerminalOnly, // only from a terminal on stdin; otherwise the prompt fails
    Stdin,        // from stdin, whatever it is (a terminal, a pipe, a file)
};

// How the terminal lines and the progress are shown.
struct TerminalStyle {
    bool colour = false;   // the lines coloured by tag
    bool progress = false; // an updating progress line on stderr
    bool quiet = false;    // the terminal lines held back, shown only when the command fails
};

// The options of the terminal's style, to add to a command's Args: --color for every command
// that prints terminal lines, --quiet for those whose lines only tell how the work went.
const std::set<std::string>& style_value_options();
const std::set<std::string>& style_flags();
// Their part of a command's --help, with --quiet or without.
const std::string& style_usage(bool quiet);

// The style from --quiet and --color auto|always|never: colours with "auto" (the default) when
// stdout is a terminal and NO_COLOR is unset or empty, progress when stderr is a terminal and
// --quiet is not given. Throws UsageError for another --color.
TerminalStyle terminal_style(const Args& args);

// Writes terminal lines to stdout in the style, shows the run's progress on stderr and asks the
// sign-in questions on stderr, reading the answers from stdin (a secret one without echo). Safe
// to call from several threads.
class TerminalListener : public run::RunListener {
public:
    // A prompt ends, as if cancelled, once interrupt_fd (an Interrupt's) turns readable.
    TerminalListener(Prompts prompts, TerminalStyle style, int interrupt_fd = -1);
    // Clears the progress line.
    ~TerminalListener() override;
    TerminalListener(const TerminalListener&) = delete;
    TerminalListener& operator=(const TerminalListener&) = delete;

    void log(const std::string& text, run::Tag tag) override;
    void log_batch(const std::vector<run::LogLine>& lines) override;
    // Throws run::TelegramError pointing to "orvex-cli login" when prompts are TerminalOnly and
    // stdin is no terminal; the empty text at the end of the input.
    std::string ask(const std::string& title, const std::string& prompt, bool secret) override;
    bool can_ask() const override;
    void progress(const run::Progress& p) override;
    void running_changed(bool) override {}

    // A line on stderr beside the terminal lines (a retry, a failed chunk); --quiet keeps only
    // warnings.
    void note(const std::string& text, bool warning);
    // With --quiet, writes the terminal lines held back to stderr: the command failed.
    void show_held();

    // True once a question was asked.
    bool prompted() const { return prompted_; }

private:
    void write_line(const std::string& text, run::Tag tag);
    void clear_progress();

    Prompts prompts_;
    TerminalStyle style_;
    int interrupt_fd_;
    std::mutex mutex_;
    bool progress_shown_ = false;
    std::vector<run::LogLine> held_;
    bool prompted_ = false;
    std::string last_wait_; // the last line of the wait for Telegram's link, without its time
};

} // namespace orvex::cli
