/*
 * Checks that the disclaimer can be accepted only with both statements ticked, and that the dialog
 * has a fixed, centred size and a notice that can be selected but not edited.
 */
#include "app/disclaimer_dialog.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace orvex::app {
namespace {

TEST(Disclaimer, ContinueIsEnabledOnlyWithBothStatementsTicked) {
    DisclaimerDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ORVEX · Important Legal Notices"));
    EXPECT_FALSE(dialog.btn_continue->isEnabled());
    // Each row holds the two ticks and the expected state of the button. The last row leaves only
    // the first statement ticked, which the direct call after the loop relies on.
    const bool states[][3] = {
        {true, false, false}, {false, true, false}, {true, true, true}, {true, false, false}};
    for (const auto& s : states) {
        dialog.statement_1->setChecked(s[0]);
        dialog.statement_2->setChecked(s[1]);
        EXPECT_EQ(dialog.btn_continue->isEnabled(), s[2]);
        EXPECT_EQ(dialog.btn_continue->styleSheet().contains("#c8a84b"), s[2]);
    }
    // A disabled button ignores clicks, so the handler is called directly to show that it checks
    // the ticks itself.
    dialog._on_accept();
    EXPECT_FALSE(dialog.is_accepted()) << "CONTINUE does nothing with one statement ticked";
    dialog.statement_2->setChecked(true);
    QTest::mouseClick(dialog.btn_continue, Qt::LeftButton);
    EXPECT_TRUE(dialog.is_accepted());
    EXPECT_FALSE(dialog.isVisible());
}

TEST(Disclaimer, IsCentredFixedAndItsNoticeReadOnly) {
    DisclaimerDialog dialog;
    const QRect screen = dialog.screen()->geometry();
    EXPECT_EQ(dialog.size(), QSize(640, 640));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    // On a screen of 800 x 600 at the origin this gives (80, -20), as the dialog is taller than
    // the screen.
    EXPECT_EQ(dialog.pos(), QPoint(screen.x() + (screen.width() - 640) / 2,
                                   screen.y() + (screen.height() - 640) / 2));

    const QString before = dialog.notice->toPlainText();
    EXPECT_TRUE(before.startsWith("NO INVESTMENT ADVICE\n" + QString(41, QChar(0x2500)) + "\n"));
    EXPECT_TRUE(before.contains(QString(42, QChar(0x2500)) + "\nLIMITATION OF LIABILITY\n" +
                                QString(42, QChar(0x2500))));
    QTest::keyClicks(dialog.notice, QStringLiteral("typed"));
    EXPECT_EQ(dialog.notice->toPlainText(), before);
    // Selection must still work, so the notice is read-only rather than disabled.
    dialog.notice->selectAll();
    EXPECT_FALSE(dialog.notice->textCursor().selectedText().isEmpty());
}

} // namespace
} // namespace orvex::app
