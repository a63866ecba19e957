#include "app/config/config.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/style.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    using namespace orvex::app;
    QApplication app(argc, argv);
    apply_app_style(app);

    // Closing the notices must not end the application before the main window exists.
    app.setQuitOnLastWindowClosed(false);
    Config cfg = load_config();
    if (!accept_notices(cfg)) {
        return 0;
    }
    app.setQuitOnLastWindowClosed(true);

    OrvexApp window;
    window.show();
    const int status = app.exec();
    // Closing the window ends the program, also while a run or a listing is still working.
    std::fflush(nullptr);
    std::_Exit(status);
}
