#pragma once

#include "app/terminal_panel.h"
#include "run/run_job.h"
#include "run/run_listener.h"
#include "run/run_report.h"
#include "settings/config.h"
#include "settings/program_folder.h"
#include "settings/run_settings.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace orvex::app {

// What a backtest run and a group listing need of the main window. The calls in the first group
// are made on the GUI thread; those in the second may come from any thread and never wait, except
// ask_text.
class RunWindow {
public:
    virtual ~RunWindow() = default;

    // The Start button's three looks: idle, running, stopping.
    enum class RunButton { Start, Stop, Stopping };
    // The "Show all groups" button's three looks: idle, listing (a cancel button), cancelling.
    enum class GroupsButton { Show, Cancel, Cancelling };

    // GUI thread.
    virtual const settings::Paths& paths() const = 0;
    // The fields as the settings record to save, and the period their date fields give.
    virtual settings::Config _collect_cfg() const = 0;
    virtual settings::Period period() const = 0;
    // The workers of the run and the listing; the window waits for them when it closes.
    virtual run::RunJob& run_job() = 0;
    virtual run::RunJob& listing_job() = 0;
    // The commands of the Start and "Show all groups" buttons.
    virtual void set_handlers(std::function<void()> start, std::function<void()> list_groups) = 0;
    virtual void set_run_button(RunButton state) = 0;
    virtual void set_groups_button(GroupsButton state) = 0;
    // The progress bar's busy animation, and its rest.
    virtual void start_progress() = 0;
    virtual void stop_progress() = 0;
    virtual void clear_log() = 0;
    // A modal error box over the window.
    virtual void show_error(const QString& text) = 0;
    // Frames the fields of these settings keys (a refused Start check) and focuses the first;
    // the frames go when the fields are edited or the next run starts.
    virtual void mark_fields(const std::vector<std::string>& keys) = 0;
    // Shows a finished run's results on their tab and brings the tab to the front.
    virtual void show_results(const run::RunResults& results) = 0;
    // A run ended without results: the results tab says that what it shows is an earlier run's.
    virtual void mark_results_earlier(const QString& why) = 0;

    // Any thread.
    virtual void _log(std::string msg, std::string tag) = 0;
    virtual void _log_batch(std::vector<LogLine> lines) = 0;
    // A stage's progress: its line in the terminal, and the bar filled to done of total.
    virtual void show_progress(const run::Progress& p) = 0;
    // One line of text from a modal prompt (masked when secret); from a worker it waits for the
    // answer. The empty text when cancelled.
    virtual std::string ask_text(const std::string& title, const std::string& prompt,
                                 bool secret) = 0;
    // Runs task on the GUI thread later.
    virtual void run_on_gui(std::function<void()> task) = 0;
};

} // namespace orvex::app
