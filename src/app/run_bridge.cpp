#include "app/run_bridge.h"

#include "run/backtest_run.h"
#include "run/channel_compare.h"
#include "run/chat_export_run.h"
#include "run/group_listing.h"
#include "run/run_lines.h"
#include "settings/run_settings.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <utility>

namespace orvex::app {

namespace {

// The window side of a run or listing: terminal writes and prompts through the window's
// thread-safe operations, the end scheduled on the GUI thread, where it gives the job's button
// back its idle look.
class WindowListener : public run::RunListener {
public:
    WindowListener(RunWindow& app, std::function<void(RunWindow&)> restore_button)
        : app_(app), restore_button_(std::move(restore_button)) {}

    // True once the run reads its messages in batches; cleared before a run starts.
    std::atomic<bool> reading{false};

    void log(const std::string& text, run::Tag tag) override {
        app_._log(text, std::string(run::tag_name(tag)));
    }
    void log_batch(const std::vector<run::LogLine>& lines) override {
        std::vector<LogLine> out;
        out.reserve(lines.size());
        for (const auto& l : lines) {
            out.emplace_back(l.text, run::tag_name(l.tag));
        }
        app_._log_batch(std::move(out));
    }
    std::string ask(const std::string& title, const std::string& prompt, bool secret) override {
        return app_.ask_text(title, prompt, secret);
    }
    void progress(const run::Progress& p) override {
        if (p.stage == run::Stage::Messages) {
            reading = true;
        }
        app_.show_progress(p);
    }
    void running_changed(bool running) override {
        if (running) {
            return;
        }
        RunWindow* app = &app_;
        app_.run_on_gui([app, restore = restore_button_] {
            app->stop_progress();
            restore(*app);
        });
    }
    // Brings the results of a run that reached its summary to the results tab; after any other
    // end the tab says that what it shows is an earlier run's.
    void show_results(run::RunReport report) {
        if (!run::summarised(report.outcome)) {
            mark_earlier(report.outcome);
            return;
        }
        show(run::shown_results(std::move(report)));
    }
    void show(run::RunResults results) {
        RunWindow* app = &app_;
        app_.run_on_gui([app, results = std::move(results)] { app->show_results(results); });
    }
    void mark_earlier(run::RunOutcome outcome) {
        RunWindow* app = &app_;
        app_.run_on_gui([app, outcome] {
            app->mark_results_earlier(outcome == run::RunOutcome::Aborted
                                          ? QStringLiteral("was stopped")
                                          : QStringLiteral("ended without results"));
        });
    }

private:
    RunWindow& app_;
    std::function<void(RunWindow&)> restore_button_;
};

// What the handlers share with the workers; lives as long as the window's handlers, which
// outlive the window's jobs.
struct Bridge {
    Bridge(RunWindow& window, run::SessionHub& session_hub, RunServicesFactory factory)
        : app(window), hub(session_hub), make_services(std::move(factory)) {}

    RunWindow& app;
    run::SessionHub& hub;
    RunServicesFactory make_services;
    WindowListener run_ui{app, [](RunWindow& a) { a.set_run_button(RunWindow::RunButton::Start); }};
    WindowListener listing_ui{
        app, [](RunWindow& a) { a.set_groups_button(RunWindow::GroupsButton::Show); }};
};

// The run's body on its worker: the Telegram group, one chat export, or several compared.
void run_sources(Bridge& b, run::RunServices& services, const run::RunInputs& in,
                 std::stop_token stop) {
    const settings::Sources& sources = in.settings.sources;
    if (sources.messages == settings::MessageSource::Telegram) {
        run::RunContext ctx{b.hub, services, b.run_ui, std::move(stop)};
        b.run_ui.show_results(run::_run_backtest(ctx, in));
    } else if (sources.export_files.size() == 1) {
        b.run_ui.show_results(
            run::run_chat_export(services, b.run_ui, std::move(stop), in, sources.export_files[0]));
    } else {
        try {
            run::Comparison comparison = run::compare_channels(
                services, b.run_ui, stop,
                {in, sources.export_files, run::comparison_path(in.paths.reports, in)});
            if (comparison.outcome == run::RunOutcome::Aborted || comparison.channels.empty()) {
                b.run_ui.mark_earlier(comparison.outcome);
            } else {
                b.run_ui.show(run::comparison_results(std::move(comparison)));
            }
        } catch (const std::exception& e) {
            b.run_ui.log_line(run::lines::error(e.what()));
            b.run_ui.mark_earlier(run::RunOutcome::Failed);
        }
    }
}

void start(Bridge& b) {
    RunWindow& app = b.app;
    // One job at a time: a backtest waits for the group listing to end.
    if (app.listing_job().running()) {
        return;
    }
    if (app.run_job().running()) {
        app.run_job().request_stop();
        app.set_run_button(RunWindow::RunButton::Stopping);
        // Before the messages are read there is no batch to finish.
        app._log(b.run_ui.reading ? "\n[!] Stop requested. Finishing current batch \u2026"
                                  : "\n[!] Stop requested.",
                 "warn");
        return;
    }
    const settings::Config cfg = app._collect_cfg();
    const settings::RunSettingsCheck check =
        settings::read_run_settings(cfg, app.period(), app.paths());
    if (!check.errors.empty()) {
        QStringList lines;
        for (const auto& e : check.errors) {
            lines << QStringLiteral("  - ") + QString::fromStdString(e);
        }
        app.show_error(lines.join('\n'));
        app.mark_fields(check.error_keys);
        return;
    }
    settings::save_config(app.paths(), cfg);
    app.set_run_button(RunWindow::RunButton::Stop);
    app.clear_log();
    app.start_progress();
    b.run_ui.reading = false;

    run::RunInputs in;
    in.settings = check.settings;
    in.paths = app.paths();
    app.run_job().start(
        b.run_ui,
        [&b, services = std::shared_ptr<run::RunServices>(b.make_services(check.settings)),
         in = std::move(in)](std::stop_token stop) {
            run_sources(b, *services, in, std::move(stop));
        });
}

void list_groups(Bridge& b) {
    RunWindow& app = b.app;
    if (app.run_job().running()) {
        return;
    }
    // During a listing the button is its cancel button.
    if (app.listing_job().running()) {
        app.listing_job().request_stop();
        app.set_groups_button(RunWindow::GroupsButton::Cancelling);
        return;
    }
    const settings::Config cfg = app._collect_cfg();
    if (!settings::credentials_look_valid(cfg)) {
        app.show_error(QStringLiteral("Please enter API ID and API Hash first."));
        return;
    }
    app._log("\nConnecting to list groups \u2026", "header");
    app.start_progress();
    app.set_groups_button(RunWindow::GroupsButton::Cancel);
    const run::ClientSettings client =
        run::client_settings(settings::read_run_settings(cfg, app.paths()).settings, app.paths());
    app.listing_job().start(b.listing_ui, [&b, client](std::stop_token stop) {
        run::_run_list_groups(b.hub, client, b.listing_ui, std::move(stop));
    });
}

} // namespace

void install_run_handlers(RunWindow& window, run::SessionHub& hub, RunServicesFactory services) {
    auto bridge = std::make_shared<Bridge>(window, hub, std::move(services));
    window.set_handlers([bridge] { start(*bridge); }, [bridge] { list_groups(*bridge); });
}

} // namespace orvex::app
