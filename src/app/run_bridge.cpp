#include "app/run_bridge.h"

#include "app/style.h"
#include "run/backtest_run.h"
#include "run/group_listing.h"

#include <QMessageBox>
#include <QPushButton>

#include <thread>

namespace orvex::app {

namespace {

// The window side of a run or listing: terminal writes and prompts through the window's
// thread-safe operations, the end scheduled on the GUI thread.
class WindowListener : public run::RunListener {
public:
    WindowListener(OrvexApp& app, bool restores_button)
        : app_(app), restores_button_(restores_button) {}

    void log(const std::string& text, const std::string& tag) override { app_._log(text, tag); }
    void log_batch(const std::vector<run::LogLine>& lines) override {
        std::vector<LogLine> out;
        out.reserve(lines.size());
        for (const auto& l : lines) {
            out.emplace_back(l.text, l.tag);
        }
        app_._log_batch(std::move(out));
    }
    std::string ask(const std::string& title, const std::string& prompt, bool secret) override {
        return app_.ask_text(title, prompt, secret);
    }
    void finished() override {
        OrvexApp* app = &app_;
        const bool restore = restores_button_;
        app_.run_on_gui([app, restore] {
            app->stop_progress();
            if (restore) {
                app->btn_run->setText(QStringLiteral("START BACKTEST"));
                app->btn_run->setEnabled(true);
                set_button_style(app->btn_run, ButtonStyle::Gold, 9);
            }
        });
    }

private:
    OrvexApp& app_;
    bool restores_button_;
};

void _show_error(OrvexApp& app, const QString& text) {
    QMessageBox::critical(&app, QStringLiteral("ORVEX"), text);
}

void _start(OrvexApp& app, run::SessionHub& hub, const RunServicesFactory& make_services) {
    if (app._is_running) {
        app._stop_requested = true;
        app.btn_run->setText(QStringLiteral("STOPPING..."));
        app.btn_run->setEnabled(false);
        app._log("\n[!] Stop requested. Finishing current batch \u2026", "warn");
        return;
    }
    const Config cfg = app._collect_cfg();
    const std::vector<std::string> errors = run::check_run_settings(cfg);
    if (!errors.empty()) {
        QStringList lines;
        for (const auto& e : errors) {
            lines << QStringLiteral("  - ") + QString::fromStdString(e);
        }
        _show_error(app, lines.join('\n'));
        return;
    }
    save_config(cfg);
    app._is_running = true;
    app._stop_requested = false;
    app.btn_run->setText(QStringLiteral("STOP BACKTEST"));
    set_button_style(app.btn_run, ButtonStyle::Dim, 9);

    run::RunInputs in;
    in.cfg = cfg;
    in.group_id = *run::parse_group_id(cfg.value("group_id", ""));
    in.tp_target = cfg.value("tp_target", "10");
    in.trade = run::read_trade_settings(cfg).options;
    in.date_from = app._get_date_from();
    in.date_to = app._get_date_to();
    app.clear_log();
    app.start_progress();

    // The thread is detached: closing the window ends the program, also during a run.
    std::thread([&app, &hub, services = std::shared_ptr<run::RunServices>(make_services()),
                 in = std::move(in)] {
        WindowListener ui(app, true);
        run::RunContext ctx{hub, *services, ui, app._is_running, app._stop_requested};
        run::_run_backtest(ctx, in);
    }).detach();
}

void _list_groups(OrvexApp& app, run::SessionHub& hub) {
    const Config cfg = app._collect_cfg();
    if (!run::credentials_look_valid(cfg)) {
        _show_error(app, QStringLiteral("Please enter API ID and API Hash first."));
        return;
    }
    app._log("\nConnecting to list groups \u2026", "header");
    app.start_progress();
    std::thread([&app, &hub, cfg] {
        WindowListener ui(app, false);
        run::_run_list_groups(hub, cfg, ui);
    }).detach();
}

} // namespace

void install_run_handlers(OrvexApp& app, run::SessionHub& hub, RunServicesFactory services) {
    app.start_handler = [&app, &hub, make = std::move(services)] { _start(app, hub, make); };
    app.list_groups_handler = [&app, &hub] { _list_groups(app, hub); };
}

} // namespace orvex::app
