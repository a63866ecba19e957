#include "cli/terminal_listener.h"

#include "run/telegram_client.h"

#include <array>
#include <iostream>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace orvex::cli {

namespace {

// Turns the terminal's echo off for its lifetime; does nothing when stdin is no terminal.
class NoEcho {
public:
    NoEcho() {
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) {
            return;
        }
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~NoEcho() {
        if (active_) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
            // The Enter key was not echoed either.
            std::cerr << "\n";
        }
    }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

// The escape sequences that colour the lines of each tag, in the order of run::Tag; none for
// the default colour.
constexpr std::array<const char*, run::TAG_COUNT> COLOURS = {nullptr,    "\033[32m", "\033[31m",
                                                             "\033[34m", "\033[35m", "\033[1;33m",
                                                             "\033[90m", "\033[36m", "\033[33m"};

} // namespace

TerminalListener::TerminalListener(Prompts prompts)
    : prompts_(prompts), colour_(::isatty(STDOUT_FILENO) == 1) {}

void TerminalListener::log(const std::string& text, run::Tag tag) {
    const char* colour = COLOURS[static_cast<std::size_t>(tag)];
    if (colour_ && colour != nullptr) {
        std::cout << colour << text << "\033[0m\n";
    } else {
        std::cout << text << "\n";
    }
}

void TerminalListener::log_batch(const std::vector<run::LogLine>& lines) {
    for (const auto& l : lines) {
        log(l.text, l.tag);
    }
}

void TerminalListener::progress(const run::Progress& p) {
    if (p.stage != run::Stage::Connection) {
        return;
    }
    const std::string& line = p.line.text;
    const bool done = p.total > 0 && p.done >= p.total;
    if (::isatty(STDERR_FILENO) == 1) {
        std::cerr << "\r\033[K" << line << (done ? "\n" : "") << std::flush;
        return;
    }
    // The time waited ends the line after its last blank.
    const std::string kind = line.substr(0, line.find_last_of(' '));
    if (kind != last_wait_) {
        last_wait_ = kind;
        std::cerr << line << "\n" << std::flush;
    }
}

std::string TerminalListener::ask(const std::string&, const std::string& prompt, bool secret) {
    if (prompts_ == Prompts::TerminalOnly && ::isatty(STDIN_FILENO) != 1) {
        // A scheduled job has nobody to answer: fail now instead of waiting for ever.
        throw run::TelegramError("Not signed in to Telegram, and there is no terminal to sign in "
                                 "on. Run 'orvex-cli login' in a terminal first.");
    }
    prompted_ = true;
    std::cout.flush();
    std::cerr << prompt << " " << std::flush;
    std::string answer;
    {
        std::optional<NoEcho> quiet;
        if (secret) {
            quiet.emplace();
        }
        std::getline(std::cin, answer);
    }
    if (::isatty(STDIN_FILENO) != 1) {
        // The answer came from a pipe or a file: end the prompt's line.
        std::cerr << "\n";
    }
    return answer;
}

} // namespace orvex::cli
