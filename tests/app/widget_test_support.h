#pragma once

#include "settings/program_folder.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace orvex::app::testing {

// Lets the GUI thread apply queued writes and deferred deletions.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A temporary program folder, empty at the start.
class ProgramFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        base = dir.path().toStdString();
        paths = settings::Paths::in(base);
    }
    void write_settings(const std::string& text) const {
        std::ofstream(base / "orvex_config.json") << text;
    }
    std::string session_path() const { return (base / "sessions" / "orvex_session").string(); }

    QTemporaryDir dir;
    std::filesystem::path base;
    settings::Paths paths;
};

} // namespace orvex::app::testing
