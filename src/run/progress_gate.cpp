/*
 * Throttles progress by stage and elapsed time.
 */
#include "run/progress_gate.h"

namespace orvex::run {

void ProgressGate::report(const Progress& p, bool force) {
    std::lock_guard lock(mu_);
    const auto now = Clock::now();
    if (!force && stage_ == p.stage && now - last_ < gap_) {
        return;
    }
    stage_ = p.stage;
    last_ = now;
    // The listener runs under the lock, so it must not call back into the gate.
    ui_.progress(p);
}

bool ProgressGate::due(Stage stage) {
    std::lock_guard lock(mu_);
    return stage_ != stage || Clock::now() - last_ >= gap_;
}

} // namespace orvex::run
