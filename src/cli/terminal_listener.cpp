#include "cli/terminal_listener.h"

#include "run/telegram_client.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/ioctl.h>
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

// Goes back to the start of the line and erases it.
constexpr const char* ERASE_LINE = "\r\033[K";

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

// The columns of the terminal on stderr; 80 when it does not say.
std::size_t terminal_columns() {
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

// The text cut to at most columns characters (UTF-8 sequences kept whole), so that the line
// never wraps and the next one can overwrite it.
std::string fitted(const std::string& text, std::size_t columns) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts && characters++ == columns) {
            return text.substr(0, i);
        }
    }
    return text;
}

// "[#######-------------]  35% " for done of total.
std::string bar(std::size_t done, std::size_t total) {
    constexpr std::size_t width = 20;
    const std::size_t part = std::min(done, total);
    std::string out(width + 2, '-');
    out.front() = '[';
    out.back() = ']';
    std::fill_n(out.begin() + 1, part * width / total, '#');
    std::array<char, 8> percent{};
    std::snprintf(percent.data(), percent.size(), " %3zu%% ", part * 100 / total);
    return out.append(percent.data());
}

// One line from stdin without its line break: the text so far at the end of the input, the
// empty text once interrupt_fd turns readable. Reads byte by byte, so that nothing meant for
// the next question is taken.
std::string read_answer(int interrupt_fd) {
    std::string line;
    for (;;) {
        pollfd wait[2] = {{STDIN_FILENO, POLLIN, 0}, {interrupt_fd, POLLIN, 0}};
        if (::poll(wait, interrupt_fd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return line;
        }
        if ((wait[1].revents & POLLIN) != 0) {
            return {};
        }
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || c == '\n') {
            return line;
        }
        line += c;
    }
}

} // namespace

const std::set<std::string>& style_value_options() {
    static const std::set<std::string> NAMES = {"--color"};
    return NAMES;
}

const std::set<std::string>& style_flags() {
    static const std::set<std::string> NAMES = {"--quiet"};
    return NAMES;
}

const std::string& style_usage(bool quiet) {
    static const std::string COLOR = "  --color WHEN    colour the terminal lines: auto (when "
                                     "stdout is a terminal and NO_COLOR\n"
                                     "                  is unset), always or never\n";
    static const std::string WITH_QUIET =
        "\nOutput:\n"
        "  --quiet         no progress and no terminal lines, unless the command fails: then\n"
        "                  they go to stderr at its end\n" +
        COLOR;
    static const std::string WITHOUT = "\nOutput:\n" + COLOR;
    return quiet ? WITH_QUIET : WITHOUT;
}

TerminalStyle terminal_style(const Args& args) {
    const std::string when = args.value("--color").value_or("auto");
    TerminalStyle style;
    style.quiet = args.flag("--quiet");
    if (when == "always") {
        style.colour = true;
    } else if (when == "auto") {
        const char* no_colour = std::getenv("NO_COLOR");
        style.colour = is_terminal(STDOUT_FILENO) && (no_colour == nullptr || *no_colour == '\0');
    } else if (when != "never") {
        throw UsageError("--color expects auto, always or never, got \"" + when + "\"");
    }
    const char* term = std::getenv("TERM");
    // A dumb terminal cannot erase a line to draw the next one.
    style.progress = !style.quiet && is_terminal(STDERR_FILENO) &&
                     (term == nullptr || std::string_view(term) != "dumb");
    return style;
}

TerminalListener::TerminalListener(Prompts prompts, TerminalStyle style, int interrupt_fd)
    : prompts_(prompts), style_(style), interrupt_fd_(interrupt_fd) {}

TerminalListener::~TerminalListener() {
    const std::lock_guard lock(mutex_);
    clear_progress();
}

void TerminalListener::clear_progress() {
    if (progress_shown_) {
        std::cerr << ERASE_LINE << std::flush;
        progress_shown_ = false;
    }
}

void TerminalListener::write_line(const std::string& text, run::Tag tag) {
    clear_progress();
    if (style_.quiet) {
        held_.push_back({text, tag});
        return;
    }
    const char* colour = COLOURS[static_cast<std::size_t>(tag)];
    if (style_.colour && colour != nullptr) {
        std::cout << colour << text << "\033[0m\n";
    } else {
        std::cout << text << "\n";
    }
}

// Each write is flushed: a pipe or a log file sees the lines as the run goes, and the progress
// line on stderr comes back only after them.
void TerminalListener::log(const std::string& text, run::Tag tag) {
    const std::lock_guard lock(mutex_);
    write_line(text, tag);
    std::cout.flush();
}

void TerminalListener::log_batch(const std::vector<run::LogLine>& lines) {
    const std::lock_guard lock(mutex_);
    for (const auto& l : lines) {
        write_line(l.text, l.tag);
    }
    std::cout.flush();
}

void TerminalListener::progress(const run::Progress& p) {
    if (!style_.progress) {
        // Without an updating line the wait for Telegram's link still tells each new state once:
        // a sign-in must not sit silent.
        if (p.stage == run::Stage::Connection) {
            const std::string kind = p.line.text.substr(0, p.line.text.find_last_of(' '));
            if (kind != last_wait_) {
                last_wait_ = kind;
                note(p.line.text, p.line.tag == run::Tag::Warn);
            }
        }
        return;
    }
    std::string text = p.line.text;
    text.erase(0, text.find_first_not_of(' '));
    if (p.total > 0) {
        text = bar(p.done, p.total) + text;
    }
    const std::lock_guard lock(mutex_);
    std::cerr << ERASE_LINE << fitted(text, terminal_columns() - 1) << std::flush;
    progress_shown_ = true;
}

void TerminalListener::note(const std::string& text, bool warning) {
    const std::lock_guard lock(mutex_);
    clear_progress();
    if (warning || !style_.quiet) {
        std::cerr << text << std::endl;
    }
}

void TerminalListener::show_held() {
    const std::lock_guard lock(mutex_);
    for (const run::LogLine& line : held_) {
        std::cerr << line.text << "\n";
    }
    std::cerr.flush();
    held_.clear();
}

bool TerminalListener::can_ask() const {
    return prompts_ != Prompts::TerminalOnly || is_terminal(STDIN_FILENO);
}

std::string TerminalListener::ask(const std::string&, const std::string& prompt, bool secret) {
    if (!can_ask()) {
        // A scheduled job has nobody to answer: fail now instead of waiting for ever.
        throw run::TelegramError("Not signed in to Telegram, and there is no terminal to sign in "
                                 "on. Run 'orvex-cli login' in a terminal first.");
    }
    {
        const std::lock_guard lock(mutex_);
        clear_progress();
        prompted_ = true;
        std::cout.flush();
        std::cerr << prompt << " " << std::flush;
    }
    std::string answer;
    {
        std::optional<NoEcho> quiet;
        if (secret) {
            quiet.emplace();
        }
        answer = read_answer(interrupt_fd_);
    }
    if (!is_terminal(STDIN_FILENO)) {
        // The answer came from a pipe or a file: end the prompt's line.
        std::cerr << "\n";
    }
    return answer;
}

} // namespace orvex::cli
