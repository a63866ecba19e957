#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::run {

// The colour class of a terminal line; None is the default colour.
enum class Tag { None, Win, Loss, Be, Ambi, Header, Dim, Info, Warn };
inline constexpr std::size_t TAG_COUNT = 9;

// The tag's name as the window's terminal panel knows it ("win", "loss", ...; "" for None).
constexpr std::string_view tag_name(Tag tag) {
    constexpr std::array<std::string_view, TAG_COUNT> NAMES = {
        "", "win", "loss", "be", "ambi", "header", "dim", "info", "warn"};
    return NAMES[static_cast<std::size_t>(tag)];
}

// One terminal line and its tag.
struct LogLine {
    std::string text;
    Tag tag = Tag::None;

    bool operator==(const LogLine&) const = default;
};

// A long stage whose progress a run reports; Wait is a wait for Telegram, counting down;
// Connection is the wait for Telegram's link.
enum class Stage { Download, Messages, Wait, Connection };

// How far a stage has come: done of total (0 when the total is not known) and the line that
// tells it, which stands for the stage's previous progress line.
struct Progress {
    Stage stage = Stage::Download;
    std::size_t done = 0;
    std::size_t total = 0;
    LogLine line;
};

// How a run or a group listing talks to its window. Called on the worker thread with copied
// values; implementations hand the work to their own thread and keep the order of writes.
class RunListener {
public:
    virtual ~RunListener() = default;

    virtual void log(const std::string& text, Tag tag) = 0;
    virtual void log_batch(const std::vector<LogLine>& lines) = 0;
    // Asks the user for one line of text and blocks until the answer; the empty text when the
    // prompt was cancelled or left empty. secret masks the input.
    virtual std::string ask(const std::string& title, const std::string& prompt, bool secret) = 0;
    // False when ask can only fail (nobody there to answer).
    virtual bool can_ask() const { return true; }
    // A stage's progress, a few times a second at most; shown as it comes, or not at all.
    virtual void progress(const Progress&) {}
    // A job's worker started (true, its first step) or ended (false, its last step).
    virtual void running_changed(bool running) = 0;

    void log_line(const LogLine& line) { log(line.text, line.tag); }
    // The lines one write each, unlike log_batch.
    void log_each(const std::vector<LogLine>& lines) {
        for (const LogLine& line : lines) {
            log_line(line);
        }
    }
};

} // namespace orvex::run
