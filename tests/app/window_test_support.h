#pragma once

#include "app/main_window.h"
#include "app/results_view.h"
#include "app/source_choice.h"
#include "app/terminal_panel.h"
#include "engine/candle_series.h"
#include "settings/config.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orvex::app::testing {

// The one application object of a test program: the test environment's when it made one.
inline QApplication& qt_app() {
    if (auto* made = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *made;
    }
    static int argc = 1;
    static char name[] = "orvex_window_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// The window's widget of that type and object name (any name when none is given); throws, and so
// fails the test, when there is none.
template <typename W> W* find(const QWidget& window, const char* name = nullptr) {
    W* widget = window.findChild<W*>(name != nullptr ? QString::fromLatin1(name) : QString());
    if (widget == nullptr) {
        throw std::runtime_error(std::string("no widget named ") + (name ? name : "(any)"));
    }
    return widget;
}

inline QLineEdit* field(const QWidget& window, const char* name) {
    return find<QLineEdit>(window, name);
}

inline TerminalPanel& terminal_of(const QWidget& window) { return *find<TerminalPanel>(window); }

// The Group tab's message source and the Data tab's price source.
inline ExportChoice message_source(const QWidget& window) {
    return {find<QComboBox>(window, "message_source"),
            find<QListWidget>(window, "export_files"),
            find<QPushButton>(window, "add_exports"),
            find<QPushButton>(window, "export_folder"),
            find<QPushButton>(window, "remove_exports"),
            find<QToolButton>(window, "recent_exports"),
            field(window, "export_chat"),
            field(window, "export_tz")};
}
// Chooses chat export files as the messages' source, in place of the listed ones.
inline void choose_exports(const QWidget& window, const QStringList& files) {
    const ExportChoice exports = message_source(window);
    exports.choice->setCurrentIndex(1);
    exports.files->clear();
    exports.add_files(files);
}
inline SourceChoice price_source(const QWidget& window) {
    return {find<QComboBox>(window, "price_source"), field(window, "price_folder"),
            find<QPushButton>(window, "browse_price_folder"),
            find<QToolButton>(window, "recent_price_folders")};
}

// A minute of March 2024, UTC.
inline engine::Timestamp at(int day, int hour, int minute) {
    using namespace std::chrono;
    return engine::Timestamp(sys_days(2024y / March / day) + hours(hour) + minutes(minute));
}

// The default settings with the period 2024-03-04 to 2024-03-05, TP2, the notices accepted.
inline settings::Config march_settings(const settings::Paths& paths) {
    settings::Config cfg = settings::DEFAULT_CONFIG(paths);
    cfg["date_from"] = "2024-03-04";
    cfg["date_to"] = "2024-03-05";
    cfg["tp_target"] = "2";
    cfg["disclaimer_accepted"] = true;
    return cfg;
}

// Closes the next message box and returns its title and text.
inline std::string close_message_box(const std::function<void()>& action) {
    std::string seen;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = box->windowTitle().toStdString() + "|" + box->text().toStdString();
            box->accept();
        }
    });
    closer.start(10);
    action();
    return seen;
}

// The file addresses that a click on one of the results view's buttons asks to open; the
// opening succeeds.
inline std::vector<QUrl> opened_by(ResultsView& view, QPushButton* button) {
    std::vector<QUrl> opened;
    view.open_url = [&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    button->click();
    return opened;
}

// Lets the GUI thread work until the window's run has ended and the button is back.
inline void wait_for_idle(OrvexApp& window) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(20);
    const QPushButton* run = find<QPushButton>(window, "btn_run");
    while ((window._is_running() || run->text() != "START BACKTEST") &&
           steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(milliseconds(5));
    }
    QCoreApplication::processEvents();
}

} // namespace orvex::app::testing
