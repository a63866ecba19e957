/*
 * Drives a real application window through runs that read chat exports and price files instead of
 * Telegram and downloads. The fixture prepares a temporary program folder, saves settings in it,
 * opens the window on it and installs run handlers. A test then sets the source fields or drops
 * files, calls _start, waits until the window is idle and reads the terminal text. Sources that
 * fail the Start checks show up in a message box, and no run begins. The fake Telegram clients
 * share one journal, which tells whether a client was made at all.
 */
#include "feed/fake_chart_service.h"

#include "app/comparison_view.h"
#include "app/equity_charts.h"
#include "app/export_chat_dialog.h"
#include "app/results_view.h"
#include "app/run_bridge.h"
#include "app/window_test_support.h"
#include "pricedata/price_state.h"
#include "run/production_services.h"
#include "run/run_fakes.h"
#include "settings/config.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace orvex::app {
namespace {

using namespace std::chrono;
using testing::at;
using testing::close_message_box;
using testing::field;
using testing::find;
using testing::message_source;
using testing::price_source;
using testing::qt_app;
using testing::terminal_of;
namespace fs = std::filesystem;
using run::testing::FakeJournal;
using run::testing::FakeTelegram;

// A window without API data or Group ID over a temporary program folder, with chat exports
// beside it; Telegram clients are counted, and must not be made for an export.
class SourceRun : public ::testing::Test {
protected:
    // The order matters: the files and the saved settings must exist before the window is built,
    // because the window reads its settings from paths_ while it starts.
    void SetUp() override {
        qt_app();
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("orvex_sources_" + std::to_string(::getpid()));
        // An earlier process with the same id may have left its folder behind; copy_file below
        // throws when its target already exists.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "prices");
        fs::copy_file(fs::path(ORVEX_EXAMPLES_DIR) / "demo" / "xauusd_m1.csv",
                      dir_ / "prices" / "xauusd_m1.csv");
        // Signals as the real parser reads them, within the demo's candles.
        std::ofstream(dir_ / "chat.jsonl")
            << "{\"id\": 1, \"date\": \"2024-03-04T01:28:00Z\", \"text\": \"BUY GOLD "
               "2153.5-2151.5\\nTake profit 1: 2156.5\\nTake profit 2: 2159.5\\nStop loss: "
               "2144.5\"}\n";
        // A second channel with a sell signal two hours after the first, for the tests that need
        // more than one export.
        std::ofstream(dir_ / "desk.jsonl")
            << "{\"id\": 1, \"date\": \"2024-03-04T03:28:00Z\", \"text\": \"XAUUSD SELL\\n"
               "Entry: 2147\\nSL: 2153\\nTP1: 2143\\nTP2: 2139\"}\n";
        paths_ = settings::Paths::in(dir_);
        Config cfg = testing::march_settings(paths_);
        // Saved first, so that the window starts from these settings and not from defaults.
        settings::save_config(paths_, cfg);
        window_ = std::make_unique<OrvexApp>(paths_);
        // Lets work that the constructor queued finish before a test touches the fields.
        QCoreApplication::processEvents();
        // The real services; a "download" finds the demo candles in place.
        install_run_handlers(*window_, hub_, [this](const settings::RunSettings& s) {
            // Services are made anew for a run, from that run's own sources, while prices_ belongs
            // to the fixture and carries over between runs of one test.
            return std::make_unique<run::ModuleServices>(
                run::source_price_fetcher(s.sources, run::fixed_prices(dir_ / "prices")), prices_);
        });
    }
    // The window goes first, so that nothing in it still uses the folder when the folder is
    // deleted.
    void TearDown() override {
        window_.reset();
        fs::remove_all(dir_);
    }

    void choose_exports(const QStringList& files) { testing::choose_exports(*window_, files); }
    // Only builds the path and does not look for the file; several tests pass names that were
    // never written.
    QString file(const char* name) { return QString::fromStdString((dir_ / name).string()); }

    void wait_for_idle() { testing::wait_for_idle(*window_); }

    // Drops the paths onto the window; true when it took them.
    bool drop(const std::vector<fs::path>& paths) {
        // Both events point to this data, which may live on the stack because sendEvent returns
        // only after the window has handled the event.
        QMimeData data;
        QList<QUrl> urls;
        for (const auto& p : paths) {
            urls << QUrl::fromLocalFile(QString::fromStdString(p.string()));
        }
        data.setUrls(urls);
        const QPoint middle = window_->rect().center();
        // A drag reaches a widget as an enter event followed by a drop, so both are sent in that
        // order. The result comes from the enter event, where the window says whether it takes the
        // files.
        QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_.get(), &enter);
        QDropEvent dropped(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_.get(), &dropped);
        return enter.isAccepted();
    }
    std::string terminal() { return terminal_of(*window_).log->toPlainText().toStdString(); }

    fs::path dir_;
    settings::Paths paths_;
    // Shared with the clients that hub_ makes, so its count can still be read after a client is
    // gone.
    std::shared_ptr<FakeJournal> journal_ = std::make_shared<FakeJournal>();
    // The factory runs when the hub needs a client, not here. It reads journal_ through this,
    // which is why journal_ is declared before the hub.
    run::SessionHub hub_{[this](const run::ClientSettings&) {
        return std::make_unique<FakeTelegram>(
            journal_, "Gold Room",
            std::vector<run::Message>{{1, at(4, 8, 14), "BUY 2150 SL 2140 TP 2155 TP 2160"}});
    }};
    pricedata::PriceState prices_;
    // Declared last and therefore destroyed first, ahead of hub_ and prices_, which the run
    // handlers use.
    std::unique_ptr<OrvexApp> window_;
};

TEST_F(SourceRun, ChatExportRunsWithoutCredentialsOrTelegram) {
    choose_exports({file("chat.jsonl")});
    // The empty string means that no message box opened during the whole run, so neither the
    // missing API data nor the missing Group ID stopped it.
    EXPECT_EQ(close_message_box([&] {
                  window_->_start();
                  wait_for_idle();
              }),
              "");
    const std::string out = terminal();
    // One line names the export where a Telegram run connects; the prices are prepared once.
    EXPECT_NE(out.find("Reading chat export: chat.jsonl \u2014 chat, 1 message\n"),
              std::string::npos)
        << out;
    for (const char* telegram : {"Connecting to Telegram", "Connected.", "disconnected"}) {
        EXPECT_EQ(out.find(telegram), std::string::npos) << telegram;
    }
    // The first and the last hit are the same position unless the text occurs twice.
    EXPECT_EQ(out.find("Loading price data"), out.rfind("Loading price data")) << out;
    EXPECT_NE(
        out.find("  Saved: " +
                 (dir_ / "orvex_backtests" / "orvex_chat_TP2_2024-03-04_2024-03-05.xlsx").string()),
        std::string::npos)
        << out;
    EXPECT_EQ(journal_->created, 0) << "no Telegram client for an export";
    // Read from disk again, which shows that starting a run also stores the chosen source.
    EXPECT_EQ(settings::load_config(paths_)["message_source"], "export");
}

// Both problems must appear in a single box, the export before the prices, so that the user can
// mend them together. Neither gone.json nor no_prices is created by the fixture.
TEST_F(SourceRun, MissingFileOrFolderIsOneLineOfTheStartChecks) {
    choose_exports({file("chat.jsonl"), file("gone.json")});
    price_source(*window_).choice->setCurrentIndex(1);
    price_source(*window_).path->setText(file("no_prices"));
    EXPECT_EQ(close_message_box([&] { window_->_start(); }),
              "ORVEX|  - Chat export file not found: " + (dir_ / "gone.json").string() +
                  "\n  - Price folder not found: " + (dir_ / "no_prices").string());
    // The checks come before the run, so a refused start leaves the window idle.
    EXPECT_FALSE(window_->_is_running());
}

TEST_F(SourceRun, DroppedExportFilesChooseTheExport) {
    QMimeData data;
    // A mixed drop: notes.txt is left out, the other two are kept in their order. The fixture
    // writes no result.json, so a dropped file is judged by its name and not by whether it exists.
    data.setUrls({QUrl::fromLocalFile(file("chat.jsonl")), QUrl::fromLocalFile(file("notes.txt")),
                  QUrl::fromLocalFile(file("result.json"))});
    const QPoint middle = window_->rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &drop);
    // The drop also switches the source from the group to the export, without a click on the
    // choice.
    EXPECT_TRUE(message_source(*window_).second());
    EXPECT_EQ(message_source(*window_).paths(),
              (std::vector<std::string>{(dir_ / "chat.jsonl").string(),
                                        (dir_ / "result.json").string()}));

    QMimeData text_only;
    text_only.setUrls({QUrl::fromLocalFile(file("notes.txt"))});
    QDragEnterEvent refused(middle, Qt::CopyAction, &text_only, Qt::LeftButton, Qt::NoModifier);
    // Cleared by hand, so that an accepted flag afterwards could come only from the window.
    refused.ignore();
    QCoreApplication::sendEvent(window_.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

// Ready-made exports in the test data. They lie outside dir_, so TearDown does not remove them.
const fs::path EXPORTS = fs::path(ORVEX_TEST_DATA_DIR) / "run" / "exports";

// Answers the modal dialog of type D that the action opens, and returns whether one opened.
template <typename D>
bool answer(const std::function<void(D&)>& reply, const std::function<void()>& action) {
    // The action blocks while its dialog is open, so the reply has to come from a timer that fires
    // inside the dialog's own event loop. The reply must close the dialog, or the action does not
    // return.
    bool seen = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // The cast gives null when there is no modal widget or when it is of another type; the
        // timer then simply tries again 10 ms later.
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
            seen = true;
            reply(*dialog);
        }
    });
    timer.start(10);
    // When no dialog opens, the action returns by itself and seen stays false. The timer ends with
    // this function, so it cannot fire later into the dead locals.
    action();
    return seen;
}

TEST_F(SourceRun, DroppedHtmlFilesAndFoldersChooseTheExport) {
    // One file out of an HTML export and one whole folder: both kinds are kept as dropped, and the
    // folder is not expanded into its files.
    const fs::path html = EXPORTS / "gold_room_html" / "messages2.html";
    const fs::path folder = EXPORTS / "gold_room_json";
    EXPECT_TRUE(drop({html, folder}));
    EXPECT_TRUE(message_source(*window_).second());
    EXPECT_EQ(message_source(*window_).paths(),
              (std::vector<std::string>{html.string(), folder.string()}));

    // Back to the group, so that the next drop has to choose the export again.
    message_source(*window_).choice->setCurrentIndex(0);
    EXPECT_TRUE(drop({EXPORTS / "gold_room_html"}));
    // The new drop replaces the two earlier paths instead of joining them.
    EXPECT_EQ(message_source(*window_).paths(),
              std::vector<std::string>{(EXPORTS / "gold_room_html").string()});
    window_->_start();
    wait_for_idle();
    const std::string out = terminal();
    EXPECT_NE(out.find("Reading chat export: gold_room_html \u2014 Gold Room, "), std::string::npos)
        << out;
    // HTML exports carry a limit of their own, and the run has to tell the user about it in the
    // terminal.
    EXPECT_NE(out.find("  HTML exports do not record edits;"), std::string::npos) << out;
    EXPECT_EQ(journal_->created, 0);
}

TEST_F(SourceRun, PickedHtmlFileAndFolderChooseTheExport) {
    message_source(*window_).choice->setCurrentIndex(1);
    const QString html =
        QString::fromStdString((EXPORTS / "gold_room_html" / "messages.html").string());
    EXPECT_TRUE(answer<QFileDialog>(
        [&](QFileDialog& dialog) {
            dialog.selectFile(html);
            // QFileDialog declares accept as protected while it is public in QDialog. The call
            // through the base class compiles and, being virtual, still runs the file dialog's
            // version.
            static_cast<QDialog&>(dialog).accept();
        },
        [&] { message_source(*window_).add->click(); }));
    EXPECT_EQ(message_source(*window_).paths(), std::vector<std::string>{html.toStdString()});

    const QString folder = QString::fromStdString((EXPORTS / "gold_room_json").string());
    EXPECT_TRUE(answer<QFileDialog>(
        [&](QFileDialog& dialog) {
            // A folder is picked by standing in it: no entry is selected, and accepting returns
            // the current directory.
            dialog.setDirectory(folder);
            static_cast<QDialog&>(dialog).accept();
        },
        [&] { message_source(*window_).add_folder->click(); }));
    // Unlike a drop, which replaces the list, the buttons add to it, so the HTML file stays in
    // front of the folder.
    EXPECT_EQ(message_source(*window_).paths(),
              (std::vector<std::string>{html.toStdString(), folder.toStdString()}))
        << "the folder joins the list";
}

TEST_F(SourceRun, AWholeAccountExportAsksForItsChat) {
    // The dialog offers every chat, the first with messages selected.
    std::vector<std::string> rows;
    // The drop itself opens the dialog and returns after it is closed, so the checks below see the
    // final choice.
    EXPECT_TRUE(answer<ExportChatDialog>(
        [&](ExportChatDialog& dialog) {
            for (int i = 0; i < dialog.list->topLevelItemCount(); ++i) {
                rows.push_back(dialog.list->topLevelItem(i)->text(0).toStdString());
            }
            // Tested before the selection is changed, since this is the choice the dialog makes on
            // its own.
            EXPECT_EQ(dialog.choice(), "Gold Room");
            // Takes the second row, to show that the user's choice wins over the preselected chat.
            dialog.list->setCurrentItem(dialog.list->topLevelItem(1));
            dialog.btn_choose->click();
        },
        [&] { drop({EXPORTS / "whole_account" / "result.json"}); }));
    // Rows are gathered inside the reply, so exactly three entries also show that the reply ran
    // once. The third row carries a mark after the chat's name.
    EXPECT_EQ(rows, (std::vector<std::string>{"Gold Room", "Desk Chat", "Old Signals  (left)"}));
    EXPECT_EQ(message_source(*window_).chat->text(), "Desk Chat");
    // The name must reach the collected settings as well as the label, since the run below reads
    // this chat and not the preselected one.
    EXPECT_EQ(window_->_collect_cfg()["export_chat"], "Desk Chat");

    window_->_start();
    wait_for_idle();
    EXPECT_NE(terminal().find("Reading chat export: result.json \u2014 Desk Chat, "),
              std::string::npos)
        << terminal();

    // A file of one chat needs no choice.
    EXPECT_FALSE(answer<ExportChatDialog>([](ExportChatDialog& dialog) { dialog.reject(); },
                                          [&] { drop({EXPORTS / "gold_room_json"}); }));
    // The new drop also clears the earlier name; Desk Chat would otherwise be looked for in an
    // export that holds another chat.
    EXPECT_TRUE(message_source(*window_).chat->text().isEmpty());
}

TEST_F(SourceRun, ABadExportZoneIsOneLineOfTheStartChecks) {
    choose_exports({file("chat.jsonl")});
    // Shaped like a zone name but not a known one, so the check has to look the name up and not
    // just test its form.
    message_source(*window_).zone->setText("Mars/Olympus");
    EXPECT_EQ(close_message_box([&] { window_->_start(); }),
              "ORVEX|  - Export zone must be hours from UTC, like -5 or +5.5, or a zone name, "
              "like Europe/Berlin.");
    EXPECT_FALSE(window_->_is_running());
}

TEST_F(SourceRun, SeveralExportsAreComparedAndTheTerminalEndsWithTheRanking) {
    choose_exports({file("chat.jsonl"), file("desk.jsonl")});
    window_->_start();
    wait_for_idle();
    const std::string out = terminal();
    // A comparison has one workbook for all its channels, with compare in the place where a single
    // run has the name of its export.
    const fs::path book = dir_ / "orvex_backtests" / "orvex_compare_TP2_2024-03-04_2024-03-05.xlsx";
    const auto ranking = out.find("CHANNEL RANKING");
    ASSERT_NE(ranking, std::string::npos) << out;
    // This also fails when the heading is missing: find then returns npos, the largest value of
    // its type, which cannot be less than ranking.
    EXPECT_LT(out.find("=== Channel 2 of 2: desk.jsonl ==="), ranking);
    // The search starts at the ranking, because the channel names may also stand in the lines
    // before it.
    EXPECT_NE(out.find(" chat ", ranking), std::string::npos);
    EXPECT_NE(out.find(" desk ", ranking), std::string::npos);
    // The saved line must be the very last text, so the ranking and the path stay in view when the
    // run ends.
    EXPECT_TRUE(out.ends_with("  Saved: " + book.string() + "\n")) << out;
    EXPECT_TRUE(fs::exists(book));
    EXPECT_EQ(journal_->created, 0);

    // The results tab shows the comparison, not its last channel, and opens its workbook.
    ResultsView& view = *testing::find<ResultsView>(*window_);
    EXPECT_EQ(view.pages->currentWidget(), view.comparison);
    EXPECT_EQ(view.comparison->ranking->rowCount(), 2);
    // One equity curve for each of the two channels.
    EXPECT_EQ(view.comparison->charts->equity_series.size(), 2u);
    // The button must open the comparison's workbook, and exactly one address may be opened.
    EXPECT_EQ(testing::opened_by(view, view.btn_open_workbook),
              std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(book.string()))});
}

// A price folder must hold a CSV or TXT file to pass the Start checks; when its files hold no
// price row, the run's line names the folder, not a download.
TEST_F(SourceRun, APriceFolderWithoutPricesIsNamedAsSuch) {
    choose_exports({file("chat.jsonl")});
    price_source(*window_).choice->setCurrentIndex(1);
    fs::create_directories(dir_ / "notes");
    // The stream is a temporary that is closed at the end of the statement, so the text is on disk
    // before the run starts. An .md file does not count as a price file.
    std::ofstream(dir_ / "notes" / "readme.md") << "no prices here";
    price_source(*window_).path->setText(file("notes"));
    EXPECT_EQ(close_message_box([&] { window_->_start(); }),
              "ORVEX|  - Price folder holds no CSV or TXT file: " + (dir_ / "notes").string());
    // The .txt ending is enough for the Start checks, which do not look inside. The same folder
    // now gets as far as the run and fails there, when its rows are parsed.
    std::ofstream(dir_ / "notes" / "readme.txt") << "still no prices\n";
    window_->_start();
    wait_for_idle();
    const std::string out = terminal();
    EXPECT_NE(out.find("CSV Error: No valid rows parsed from the price file(s) in " +
                       (dir_ / "notes").string() +
                       ": ['readme.txt']. Check the CSV content/header."),
              std::string::npos)
        << out;
    // The message for failed downloads would send the user looking in the wrong place.
    EXPECT_EQ(out.find("downloaded"), std::string::npos) << out;
}

TEST_F(SourceRun, PriceFolderRunDownloadsNothing) {
    orvex::testing::FakeChartService service;
    // Takes the place of the handlers from SetUp. It captures the local service by reference, so
    // no run may start or still be working once the test body ends; wait_for_idle sees to that.
    install_run_handlers(*window_, hub_, [&](const settings::RunSettings& s) {
        run::PriceDownload download;
        // A download, if one were tried, would go to the fake service and leave a request there.
        download.options.service_url = service.url();
        return run::production_services(paths_, s, prices_, download);
    });
    choose_exports({file("chat.jsonl")});
    price_source(*window_).choice->setCurrentIndex(1);
    price_source(*window_).path->setText(file("prices"));
    // The user types a bare offset, and the terminal shows it as UTC+2.
    field(*window_, "price_tz_offset")->setText("+2");
    window_->_start();
    wait_for_idle();
    const std::string out = terminal();
    EXPECT_NE(out.find("Loading"), std::string::npos) << out;
    EXPECT_NE(out.find((dir_ / "prices").string()), std::string::npos) << out;
    EXPECT_NE(out.find("Timezone: UTC+2"), std::string::npos) << out;
    EXPECT_NE(out.find("  Saved: "), std::string::npos) << out;
    // A run that also asked the service might print the same terminal text, so the requests
    // themselves are checked.
    EXPECT_TRUE(service.requests().empty()) << "the chart-data service was asked";
}

// The one field takes either hours or a zone name. A known name passes through the settings
// unchanged and is shown as such; an unknown one is refused at the start with the same message as
// a bad number.
TEST_F(SourceRun, AZoneNameInTheOffsetFieldIsTheFilesZone) {
    install_run_handlers(*window_, hub_, [&](const settings::RunSettings& s) {
        return run::production_services(paths_, s, prices_, run::PriceDownload{});
    });
    choose_exports({file("chat.jsonl")});
    price_source(*window_).choice->setCurrentIndex(1);
    price_source(*window_).path->setText(file("prices"));
    field(*window_, "price_tz_offset")->setText("Europe/Athens");
    EXPECT_EQ(window_->_collect_cfg()["price_tz_offset"], "Europe/Athens");
    window_->_start();
    wait_for_idle();
    const std::string out = terminal();
    EXPECT_NE(out.find("  \u2713  Timezone: Europe/Athens\n"), std::string::npos) << out;

    // This start follows a finished run, so its refusal comes from the field and not from a run
    // still in progress.
    field(*window_, "price_tz_offset")->setText("Mars/Base");
    EXPECT_EQ(close_message_box([&] { window_->_start(); }),
              "ORVEX|  - Time-zone offset must be a number of hours, like +2.");
}

// Goes round once: fields to settings, settings to disk, disk to a second window. It then switches
// both sources back to see which values survive.
TEST_F(SourceRun, SourcesAreStoredAndRestored) {
    choose_exports({file("chat.jsonl"), file("desk.jsonl")});
    price_source(*window_).choice->setCurrentIndex(1);
    price_source(*window_).path->setText(file("prices"));
    field(*window_, "price_tz_offset")->setText("+2");
    message_source(*window_).chat->setText("Gold Room");
    message_source(*window_).zone->setText("Europe/Berlin");
    find<QCheckBox>(*window_, "skip_forwarded")->setChecked(true);
    const Config collected = window_->_collect_cfg();
    EXPECT_EQ(collected["message_source"], "export");
    EXPECT_EQ(collected["export_chat"], "Gold Room");
    EXPECT_EQ(collected["export_tz"], "Europe/Berlin");
    EXPECT_EQ(collected["skip_forwarded"], true);
    EXPECT_EQ(collected["export_files"],
              Config::array({(dir_ / "chat.jsonl").string(), (dir_ / "desk.jsonl").string()}));
    EXPECT_EQ(collected["price_source"], "folder");
    EXPECT_EQ(collected["price_folder"], (dir_ / "prices").string());
    // tz_offset is the value in force, price_tz_offset the text of the field. They agree while a
    // folder is chosen and part further down, when the download is chosen.
    EXPECT_EQ(collected["tz_offset"], "+2");
    settings::save_config(paths_, collected);

    // A second window on the same folder stands for the next start of the program; the first stays
    // open so that the two can be compared.
    OrvexApp again(paths_);
    EXPECT_TRUE(message_source(again).second());
    EXPECT_EQ(message_source(again).paths(), message_source(*window_).paths());
    EXPECT_TRUE(price_source(again).second());
    EXPECT_EQ(field(again, "price_tz_offset")->text(), "+2");
    EXPECT_TRUE(find<QCheckBox>(again, "skip_forwarded")->isChecked());
    // Comparing the complete dump also catches a setting that has no check of its own here.
    EXPECT_EQ(again._collect_cfg().dump(), collected.dump());

    // Back to the group and the download: the offset applies to no download, the paths stay.
    message_source(again).choice->setCurrentIndex(0);
    price_source(again).choice->setCurrentIndex(0);
    const Config back = again._collect_cfg();
    // The default sources are stored by leaving their keys out, so whoever reads the settings must
    // treat a missing key as group or download.
    EXPECT_FALSE(back.contains("message_source"));
    EXPECT_FALSE(back.contains("price_source"));
    // With the download chosen, the offset in force falls to 0 while the field's +2 is remembered
    // for the next time a folder is picked.
    EXPECT_EQ(back["tz_offset"], "0");
    EXPECT_EQ(back["price_tz_offset"], "+2");
    EXPECT_EQ(back["price_folder"], (dir_ / "prices").string());
}

} // namespace
} // namespace orvex::app
