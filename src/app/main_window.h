#pragma once

#include "app/date_entry.h"
#include "app/source_choice.h"
#include "app/terminal_panel.h"
#include "run/run_job.h"
#include "settings/config.h"
#include "settings/program_folder.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTabWidget;

namespace orvex::app {

using settings::Config;
class ResultsView;

// Address opened by the guide link under the tabs.
inline constexpr const char* GUIDE_URL = "https://orvex-algorithms.com/docs";
// Telegram's API-development site named in the API help text.
inline constexpr const char* TELEGRAM_API_URL = "https://my.telegram.org";

// The main window: header, the four settings tabs, the Start button, the progress bar and the
// terminal. Building it creates the working folders and loads the settings from paths.
class OrvexApp : public QWidget {
    Q_OBJECT
public:
    explicit OrvexApp(settings::Paths paths);
    // Stops the run and the listing and waits for them.
    ~OrvexApp() override;
    // Wide enough for the terminal to show a trade line and a report's path whole.
    QSize sizeHint() const override;

    // The settings of the fields; session_name is fixed, tz_offset is "0" unless a price folder
    // is chosen, the stored acceptance of the legal notices is carried over.
    Config _collect_cfg() const;

    // Terminal writes; callable from any thread (see TerminalPanel).
    void _log(std::string msg, std::string tag = {});
    void _log_batch(std::vector<LogLine> lines);
    // Empties the terminal; GUI thread only.
    void clear_log();

    // Runs `task` on the GUI thread later; callable from any thread, never waits.
    void run_on_gui(std::function<void()> task);

    // Asks for one line of text in a modal prompt over the window (masked when `secret`).
    // From a worker thread it waits for the answer; the empty text when cancelled.
    std::string ask_text(const std::string& title, const std::string& prompt, bool secret = false);

    // Starts and stops the progress bar's animation; GUI thread only.
    void start_progress();
    void stop_progress();
    // Shows a stage's progress: its line in the terminal, and the bar filled to done of total
    // (busy while the total is unknown). Callable from any thread.
    void show_progress(const run::Progress& p);

    // The Start button's three looks: idle, running, stopping; GUI thread only.
    enum class RunButton { Start, Stop, Stopping };
    void set_run_button(RunButton state);
    // The "Show all groups" button's three looks: idle, listing (a cancel button), cancelling.
    enum class GroupsButton { Show, Cancel, Cancelling };
    void set_groups_button(GroupsButton state);

    // True from the start of a run until its worker has ended.
    bool _is_running() const { return run_job.running(); }

    // Commands of the Start and "Show all groups" buttons; they call the handlers below.
    void _start();
    void _list_groups();

    // Replaceable handlers for the run and the group listing.
    std::function<void()> start_handler;
    std::function<void()> list_groups_handler;

    // Layout builders of the tabs: a captioned rule, and a right-aligned field label.
    void _section(QWidget* parent, const QString& text, int row);
    void _lbl(QWidget* parent, const QString& text, int row, int column);

    const settings::Paths paths;
    Config cfg;
    // The backtest run's and the group listing's workers.
    run::RunJob run_job;
    run::RunJob listing_job;

    std::map<std::string, QLineEdit*> _api_e;
    QLineEdit* _grp_entry = nullptr;
    DateEntry _date_from;
    DateEntry _date_to;
    std::function<std::optional<std::chrono::year_month_day>()> _get_date_from;
    std::function<std::optional<std::chrono::year_month_day>()> _get_date_to;
    QComboBox* _tp_target_box = nullptr;
    // Trade management: the text fields by settings key, break-even TP ("off" or 1 to 10) and
    // the trailing stop.
    std::map<std::string, QLineEdit*> _trade_e;
    QComboBox* _be_after_box = nullptr;
    QCheckBox* _trail_box = nullptr;
    // The Group tab's message source and the Data tab's price source.
    SourceChoice _message_source;
    SourceChoice _price_source;
    QLineEdit* _tz_entry = nullptr;
    QTabWidget* notebook = nullptr;
    QScrollArea* _data_canvas = nullptr;
    QPushButton* btn_groups = nullptr;
    QPushButton* btn_run = nullptr;
    QLabel* guide_link = nullptr;
    QProgressBar* progress = nullptr;
    TerminalPanel* terminal = nullptr;
    ResultsView* results_view = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Closing the window stops a run or a listing and waits for it.
    void closeEvent(QCloseEvent* event) override;

private:
    void finish_jobs();

    void _build_ui();
    QWidget* _build_header();
    QWidget* _build_api_tab();
    QWidget* _build_group_tab();
    QWidget* _build_data_tab();
    QWidget* _build_strategy_tab();
    QWidget* _build_strategy_fields();
    void _build_trade_management(QWidget* page, int row);
    QLabel* _help(const QString& text);
    bool _data_mousewheel(QObject* watched, QEvent* event);

    // Set while the window waits for its workers: their prompts then answer empty at once.
    std::atomic<bool> closing_{false};
};

} // namespace orvex::app
