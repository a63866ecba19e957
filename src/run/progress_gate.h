#pragma once

#include "run/run_listener.h"

#include <chrono>
#include <mutex>
#include <optional>

namespace orvex::run {

// The least time between two progress reports of one stage.
inline constexpr std::chrono::milliseconds PROGRESS_GAP{250};

// Passes a stage's progress on to a listener a few times a second at most. The first report of
// a stage and a forced one always pass. Callable from several
// threads; the listener hears one report at a time.
class ProgressGate {
public:
    explicit ProgressGate(RunListener& ui, std::chrono::milliseconds gap = PROGRESS_GAP)
        : ui_(ui), gap_(gap) {}

    void report(const Progress& p, bool force = false);
    // Whether an unforced report of the stage would pass now: a caller with a costly report
    // asks first.
    bool due(Stage stage);

private:
    using Clock = std::chrono::steady_clock;

    RunListener& ui_;
    std::chrono::milliseconds gap_;
    std::mutex mu_;
    std::optional<Stage> stage_;
    Clock::time_point last_{};
};

} // namespace orvex::run
