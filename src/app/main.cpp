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

namespace {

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
        std::fputs("orvex: no display found, so the desktop window cannot open; try the demo: "
                   "build/bin/orvex-cli backtest --messages examples/demo/result.json --prices "
                   "examples/demo/xauusd_m1.csv --tp 2\n",
                   stderr);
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
