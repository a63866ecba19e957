#pragma once

#include "app/run_window.h"
#include "app/settings_tabs.h"
#include "run/run_job.h"
#include "settings/config.h"
#include "settings/program_folder.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace orvex::app {

using settings::Config;
class ResultsView;

// Address opened by the guide link under the tabs.
inline constexpr const char* GUIDE_URL = "https://orvex-algorithms.com/docs";

// The settings keys of the window's place and tab (optional): "x,y,width,height" and the index.
inline constexpr const char* WINDOW_GEOMETRY_KEY = "window_geometry";
inline constexpr const char* WINDOW_TAB_KEY = "window_tab";

// The main window: header, the four settings tabs, the Start button, the progress bar and the
// terminal. Building it creates the working folders and loads the settings from paths. Its
// widgets carry object names (the settings fields their settings keys; "notebook", "btn_run",
// "btn_groups", "progress", "guide_link", "data_canvas", "lock_note"). One job runs at a time:
// while the backtest or the group listing runs, the other's button is disabled and the
// settings that job reads are locked. Ctrl+Enter starts a backtest, Esc stops the running job.
class OrvexApp : public QWidget, public RunWindow {
    Q_OBJECT
public:
    explicit OrvexApp(settings::Paths paths);
    // Stops the run and the listing and waits for them.
    ~OrvexApp() override;
    // Wide enough for the terminal to show a trade line and a report's path whole.
    QSize sizeHint() const override;

    // True from the start of a run until its worker has ended.
    bool _is_running() const { return run_job_.running(); }
    // Commands of the Start and "Show all groups" buttons; they call the handlers.
    void _start();
    void _list_groups();

    // The settings of the fields; session_name is fixed, tz_offset is "0" unless a price folder
    // is chosen, the stored acceptance of the legal notices is carried over, and so are the
    // window's place and tab once it has been shown (or as loaded) and the Recent lists. A date
    // field that holds no date gives its text as typed, so that the Start checks can name it.
    Config _collect_cfg() const override;
    settings::Period period() const override;

    const settings::Paths& paths() const override { return paths_; }
    run::RunJob& run_job() override { return run_job_; }
    run::RunJob& listing_job() override { return listing_job_; }
    // Until they are set, the buttons say that the run and the listing are not available.
    void set_handlers(std::function<void()> start, std::function<void()> list_groups) override;
    void set_run_button(RunButton state) override;
    void set_groups_button(GroupsButton state) override;
    void start_progress() override;
    void stop_progress() override;
    void clear_log() override;
    void show_error(const QString& text) override;
    void mark_fields(const std::vector<std::string>& keys) override;
    void show_results(const run::RunResults& results) override;
    void mark_results_earlier(const QString& why) override;

    // Terminal writes; callable from any thread (see TerminalPanel).
    void _log(std::string msg, std::string tag) override;
    void _log_batch(std::vector<LogLine> lines) override;
    void show_progress(const run::Progress& p) override;
    std::string ask_text(const std::string& title, const std::string& prompt, bool secret) override;
    void run_on_gui(std::function<void()> task) override;

    // Answers the question that closing during a job asks; a test replaces it. The default asks
    // in a message box.
    std::function<bool(const QString& question)> confirm_close;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Closing the window during a job asks once whether to stop it; then it stops the run or
    // the listing, waits for it and keeps the fields for the next start.
    void closeEvent(QCloseEvent* event) override;

private:
    void finish_jobs();
    void _build_ui();
    QWidget* button_row();
    void add_shortcuts();
    // Places the window as stored, or centred on its screen, within the screen's free area.
    void place_on_screen();
    // The settings pages a job reads are locked while it runs: all of them for a run, the API
    // tab for a listing.
    void lock_settings();
    bool _data_mousewheel(QObject* watched, QEvent* event) const;

    const settings::Paths paths_;
    // The settings loaded when the window was built.
    Config cfg_;
    // The backtest run's and the group listing's workers.
    run::RunJob run_job_;
    run::RunJob listing_job_;
    std::function<void()> start_handler_;
    std::function<void()> list_groups_handler_;
    RunButton run_state_ = RunButton::Start;
    GroupsButton groups_state_ = GroupsButton::Show;

    SettingsFields fields_;
    QTabWidget* notebook_ = nullptr;
    QLabel* lock_note_ = nullptr;
    QPushButton* btn_run_ = nullptr;
    QLabel* guide_link_ = nullptr;
    QProgressBar* progress_ = nullptr;
    TerminalPanel* terminal_ = nullptr;
    ResultsView* results_view_ = nullptr;

    bool shown_ = false;
    bool close_confirmed_ = false;
    // Set while the window waits for its workers: their prompts then answer empty at once.
    std::atomic<bool> closing_{false};
};

} // namespace orvex::app
