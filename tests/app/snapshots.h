#pragma once

#include "app/main_window.h"

#include <filesystem>

namespace orvex::app::snapshots {

// Lets the window paint, then writes its picture to file; false when that fails.
bool save(QWidget* w, const std::filesystem::path& file);
void settle();

// The demo channels run through the window with the real services, and every view of their
// results: the overview, the hover value, the trades with a candle chart, the messages with
// their verdicts, the TP levels, the hours and weekdays, a run with break-even and risk sizing,
// a wide window, the comparison and a channel of it, the note on earlier
// results, the box of a workbook that cannot be opened and the window at its smallest.
bool save_run_views(OrvexApp& window, const std::filesystem::path& out);

// The window's states around a job: the wait for Telegram's link with the settings locked, a
// refused field, the terminal's menu and the question when closing during a job.
bool save_job_states(OrvexApp& window, const std::filesystem::path& out);

} // namespace orvex::app::snapshots
