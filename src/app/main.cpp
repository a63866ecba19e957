#include "app/main_window.h"
#include "app/run_bridge.h"
#include "app/startup.h"
#include "app/style.h"
#include "pricedata/price_state.h"
#include "run/production_services.h"
#include "run/tdlib_client.h"
#include "settings/config.h"
#include "settings/program_folder.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// How to try ORVEX without a display: orvex-cli on the demo, as installed or as built.
std::string demo_command() {
    const std::filesystem::path program = orvex::settings::program_folder();
    if (!orvex::settings::installed_copy(program)) {
        return "build/bin/orvex-cli backtest --messages examples/demo/result.json --prices "
               "examples/demo/xauusd_m1.csv --tp 2";
    }
    const std::filesystem::path demo =
        (program / ".." / "share" / "orvex" / "examples" / "demo").lexically_normal();
    return "orvex-cli backtest --messages " + (demo / "result.json").string() + " --prices " +
           (demo / "xauusd_m1.csv").string() + " --tp 2";
}

bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    using namespace orvex::app;
    if (!has_display()) {
        const std::string line =
            "orvex: no display found, so the desktop window cannot open; try the demo: " +
            demo_command() + "\n";
        std::fputs(line.c_str(), stderr);
        return 1;
    }
    QApplication app(argc, argv);
    apply_app_style(app);

    // Closing the notices must not end the application before the main window exists.
    app.setQuitOnLastWindowClosed(false);
    const auto paths = orvex::settings::application_paths();
    Config cfg = orvex::settings::load_config(paths);
    if (!accept_notices(paths, cfg)) {
        return 0;
    }
    app.setQuitOnLastWindowClosed(true);

    // One Telegram client per process, shared by runs and group listings.
    orvex::run::SessionHub hub(orvex::run::make_tdlib_client);
    // The loaded prices outlive each run, so that a repeated run skips reading unchanged files.
    orvex::pricedata::PriceState prices;
    OrvexApp window(paths);
    install_run_handlers(window, hub,
                         [&prices, &paths](const orvex::settings::RunSettings& settings) {
                             return orvex::run::production_services(paths, settings, prices);
                         });
    window.show();
    // Closing the window stops a run or a listing and waits for it.
    return app.exec();
}
