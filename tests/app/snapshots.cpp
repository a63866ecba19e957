// Renders the windows offscreen into PNG files, so that their look can be inspected:
//   app_snapshots [output folder]   (default: ./snapshots)
#include "app/date_entry.h"
#include "app/disclaimer_dialog.h"
#include "app/main_window.h"
#include "app/results_view.h"
#include "app/style.h"
#include "engine/compute_stats.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
}

bool save(QWidget* w, const std::filesystem::path& file) {
    settle();
    const bool ok = w->grab().save(QString::fromStdString(file.string()));
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.string().c_str());
    return ok;
}

// Half a year of trades with a month left out, so that the monthly table shows a gap.
orvex::run::RunResults demo_results() {
    using namespace std::chrono;
    orvex::run::RunResults out;
    unsigned seed = 7;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16 & 0x7fff; };
    for (int i = 0; i < 60; ++i) {
        const month m{static_cast<unsigned>(1 + i / 10)};
        if (m == March) {
            continue;
        }
        orvex::engine::TradeResult t;
        t.direction = i % 3 == 0 ? orvex::signal::Direction::Sell : orvex::signal::Direction::Buy;
        const unsigned roll = next() % 100;
        t.result = roll < 8    ? orvex::engine::Outcome::Ambiguous
                   : roll < 58 ? orvex::engine::Outcome::Win
                               : orvex::engine::Outcome::Loss;
        t.pnl_pts = t.result == orvex::engine::Outcome::Win    ? 4.0 + next() % 1200 / 100.0
                    : t.result == orvex::engine::Outcome::Loss ? -(3.0 + next() % 700 / 100.0)
                                                               : 0.0;
        t.msg_time = sys_days(2024y / m / (1 + i % 10 * 3)) + hours(9);
        t.hit_candle = t.msg_time + hours(3);
        out.results.push_back(t);
    }
    out.stats = orvex::engine::compute_stats(out.results);
    out.workbook =
        "/home/trader/ORVEX/orvex_backtests/orvex_Gold Room_TP2_2024-01-01_2024-06-30.xlsx";
    return out;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    orvex::app::apply_app_style(app);
    using namespace orvex::app;

    const std::filesystem::path out = argc > 1 ? argv[1] : "snapshots";
    std::filesystem::create_directories(out);
    QTemporaryDir base;
    const auto paths = orvex::settings::Paths::in(base.path().toStdString());
    bool ok = true;

    {
        DisclaimerDialog dialog;
        ok &= save(&dialog, out / "disclaimer.png");
        dialog.statement_1->setChecked(true);
        dialog.statement_2->setChecked(true);
        ok &= save(&dialog, out / "disclaimer_ticked.png");
    }

    OrvexApp window(paths);
    // The offscreen screen is small; open at the natural size as on a desktop.
    window.resize(window.sizeHint());
    window.show();
    const char* tabs[] = {"main_api.png", "main_group.png", "main_data.png", "main_strategy.png"};
    window._api_e["api_id"]->setText(QStringLiteral("1234567"));
    window._api_e["api_hash"]->setText(QStringLiteral("0123456789abcdef"));
    for (int i = 0; i < 4; ++i) {
        window.notebook->setCurrentIndex(i);
        ok &= save(&window, out / tabs[i]);
    }

    // The chat export and the price folder chosen.
    window._message_source.choice->setCurrentIndex(1);
    window._message_source.path->setText(QStringLiteral("/home/trader/result.json"));
    window.notebook->setCurrentIndex(1);
    settle();
    ok &= save(&window, out / "main_group_export.png");
    window._price_source.choice->setCurrentIndex(1);
    window._price_source.path->setText(QStringLiteral("/home/trader/broker_m1"));
    window._tz_entry->setText(QStringLiteral("+2"));
    window.notebook->setCurrentIndex(2);
    settle();
    ok &= save(&window, out / "main_data_folder.png");
    window._message_source.choice->setCurrentIndex(0);
    window._price_source.choice->setCurrentIndex(0);

    window.notebook->setCurrentWidget(window.results_view);
    ok &= save(&window, out / "results_empty.png");
    window.results_view->show_results(demo_results());
    ok &= save(&window, out / "results.png");
    window.resize(1200, 1000);
    ok &= save(&window, out / "results_large.png");
    window.resize(window.sizeHint());

    // The TP list open, with the item under the pointer highlighted.
    window.notebook->setCurrentIndex(3);
    settle();
    window._tp_target_box->showPopup();
    settle();
    if (QAbstractItemView* list = window._tp_target_box->view()) {
        const QRect item = list->visualRect(list->model()->index(3, 0));
        QTest::mouseMove(list->viewport(), item.center());
        ok &= save(list->window(), out / "tp_list.png");
    }
    window._tp_target_box->hidePopup();

    {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("ORVEX"),
                        QStringLiteral("  - No Group ID entered.\n"
                                       "  - From date must be a date in the form YYYY-MM-DD.\n"
                                       "  - From date must not be after the To date."),
                        QMessageBox::Ok, &window);
        box.show();
        ok &= save(&box, out / "start_checks.png");
    }

    // The calendar opens on the field's month, with the neighbouring months' days dimmed.
    window.notebook->setCurrentIndex(2);
    window._date_from.field->setText(QStringLiteral("2024-03-07"));
    settle();
    QTest::mouseClick(window._date_from.field->parentWidget()->findChild<QPushButton*>(),
                      Qt::LeftButton);
    settle();
    if (auto* popup = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ok &= save(popup, out / "calendar.png");
        popup->close();
    } else {
        std::printf("FAILED no calendar pop-up\n");
        ok = false;
    }

    window.notebook->setCurrentIndex(0);
    window._log("\n━━━ STAGE 1: PRICE DATA ━━━", "header");
    window._log("  Rows: 12,345  |  Range: 2024-03-01 → 2024-03-31", "info");
    window._log("  [WIN ]  2024-03-05 08:14 UTC  BUY  E=2105.50  SL=2100.00  RR=1.82  "
                "PnL=+10.00pts  |  → TP2 @ 2115.50",
                "win");
    window._log("  [LOSS]  2024-03-06 10:02 UTC  SELL E=2120.00  SL=2125.00  PnL=-5.00pts", "loss");
    window._log("  [AMBI]  2024-03-07 12:40 UTC  BUY  E=2130.00  SL=2125.00", "ambi");
    window._log("  ⚠ Coarse candles: same-candle touches are ambiguous.", "warn");
    window._log("  Win Rate: 50.0%", "info");
    window._log("  secondary detail", "dim");
    settle();
    window.terminal->_open_log_search();
    QTest::keyClicks(window.terminal->_search_entry, QStringLiteral("win"));
    ok &= save(&window, out / "terminal_search.png");
    window.terminal->close_search();

    // A listing that can be cancelled, a download's progress line and bar, and the longest
    // lines at the window's opening width.
    window.clear_log();
    window.notebook->setCurrentIndex(1);
    window.set_groups_button(OrvexApp::GroupsButton::Cancel);
    window._log("  [AMBI]  2024-03-07 12:40 UTC  SELL  E=2130.00  SL=2135.00  RR=2.00  "
                "Win:+10.00 / Loss:-5.00pts  |  → [FALLBACK TP10] @ 2120.00",
                "ambi");
    window._log("  Saved: /home/trader/ORVEX/orvex_backtests/"
                "orvex_Gold Signals VIP_TP10_2024-01-01_2024-12-31.xlsx",
                "win");
    window.show_progress(
        {orvex::run::Stage::Download,
         5,
         12,
         {"  Downloading candles: 5 of 12 chunks, 151200 candles received", orvex::run::Tag::Dim}});
    ok &= save(&window, out / "main_running.png");

    // The login prompt, answered from a timer since it runs its own event loop.
    QTimer::singleShot(100, [&] {
        if (auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            prompt->setTextValue(QStringLiteral("secret"));
            ok &= save(prompt, out / "prompt.png");
            prompt->reject();
        }
    });
    window.ask_text("ORVEX 2FA", "Cloud password:", true);
    return ok ? 0 : 1;
}
