/*
 * Shows the legal notices in a modal dialog that can be continued only after both statements are
 * ticked. The constructor builds the page and shows it at once. Each change of a tick box runs
 * _on_check, which switches the button, and a click on the button runs _on_accept, which records
 * the consent and finishes with Accepted. Every other way out goes through _on_close and finishes
 * with Rejected, leaving the consent flag alone.
 */
#include "app/disclaimer_dialog.h"

#include "app/style.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace orvex::app {

// The pieces join into one string with nothing between them, so a piece that ends inside a
// sentence needs its trailing space. A paragraph has no line breaks of its own, because the notice
// box wraps it to its width. The text holds characters beyond ASCII and is therefore read as
// UTF-8.
const char* const DISCLAIMER_TEXT =
    "NO INVESTMENT ADVICE\n"
    "─────────────────────────────────────────\n"
    "\n"
    "ORVEX is a purely analytical and informational tool. It is not a trading system, not a "
    "signal service and not a financial service. It analyses trade signals that third "
    "parties have already published in Telegram groups.\n"
    "\n"
    "The results, statistics, metrics and reports produced by this software are neither "
    "investment advice nor financial advice nor trading recommendations, nor an invitation "
    "to buy or sell any financial instrument.\n"
    "\n"
    "Past performance does not indicate future results. Trading financial instruments, and "
    "gold (XAUUSD) in particular, carries significant risk, up to the complete or partial "
    "loss of the capital invested.\n"
    "\n"
    "You alone are responsible for every trading decision you make. This software does not "
    "replace the advice of a qualified financial adviser.\n"
    "\n"
    "──────────────────────────────────────────\n"
    "TERMS & CONDITIONS  (Summary)\n"
    "──────────────────────────────────────────\n"
    "\n"
    "By using this software you agree to the full Terms & Conditions of Orvex Algorithms. "
    "Key points:\n"
    "\n"
    "  • No liability is accepted for trading losses or consequential damages.\n"
    "  • The Terms & Conditions are governed by the laws of the Federal Republic of "
    "Germany.\n"
    "\n"
    "Full Terms & Conditions: https://orvex-algorithms.com/terms\n"
    "\n"
    "──────────────────────────────────────────\n"
    "DATA PROCESSING  (Privacy Summary)\n"
    "──────────────────────────────────────────\n"
    "\n"
    "The software processes the following data only locally on your device:\n"
    "\n"
    "  • Your Telegram API credentials (API ID, API hash)\n"
    "  • A Telegram session file kept in the 'sessions/' folder\n"
    "  • The messages of the Telegram groups you select\n"
    "  • Market price data (CSV files)\n"
    "\n"
    "Privacy Policy: https://orvex-algorithms.com/privacy\n"
    "\n"
    "──────────────────────────────────────────\n"
    "LIMITATION OF LIABILITY\n"
    "──────────────────────────────────────────\n"
    "\n"
    "The provider accepts no liability for losses or damages arising from the use of this "
    "software or from trading decisions based on its data. This includes damage caused by "
    "changes to or failures of the Telegram API and by incorrect or incomplete market data "
    "supplied by the user. See the full terms at https://orvex-algorithms.com/terms\n";

namespace {

// Turns the statement text gold while the pointer is over its row, and lets a click on the
// text tick the box, as a click on a checkbox's own label would.
class StatementRow : public QWidget {
public:
    // Keeps plain pointers to the box and the label. statement puts both into this row's layout,
    // which makes them its children, so they live as long as the row does.
    StatementRow(QCheckBox* box, QLabel* label) : box_(box), label_(label) {
        // Without this attribute the widget gets no HoverEnter and HoverLeave events, and the text
        // would never change colour.
        setAttribute(Qt::WA_Hover);
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
            paint(e->type() == QEvent::HoverEnter);
        }
        return QWidget::event(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The label ignores mouse events, so they travel up to this row. The position and the
        // label's geometry are both in the row's coordinates and can be compared directly. A
        // release outside the text changes nothing.
        if (label_->geometry().contains(e->position().toPoint())) {
            // toggle sends the same toggled signal as a click on the box, so the dialog's button
            // follows in either case.
            box_->toggle();
        }
        QWidget::mouseReleaseEvent(e);
    }

private:
    void paint(bool hot) {
        // Replaces the label's whole sheet, so background and font must be repeated here and match
        // those set in statement, or the text would change its look on the first hover.
        label_->setStyleSheet(QStringLiteral("background: %1; color: %2; %3")
                                  .arg(BG, hot ? GOLD : TEXT, font_css(8)));
    }

    QCheckBox* box_;
    QLabel* label_;
};

// A statement to tick: its box in a row with the wrapped text; the box is returned.
QCheckBox* statement(const QString& text) {
    auto* box = new QCheckBox;
    // Fusion fills the tick box with the Base colour and draws the tick in the Text colour.
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, QColor(0x1a, 0x1a, 0x00));
    pal.setColor(QPalette::Text, QColor(GOLD));
    pal.setColor(QPalette::Window, QColor(BG));
    box->setPalette(pal);

    auto* label = new QLabel(text);
    label->setWordWrap(true);
    // The dialog is 640 wide and the statements have margins of 24 on both sides, which leaves
    // 592. Less 570 for the text and 6 for the spacing, 16 remain for the box.
    label->setFixedWidth(570);
    label->setStyleSheet(
        QStringLiteral("background: %1; color: %2; %3").arg(BG, TEXT, font_css(8)));

    // The row has no parent yet and only the box is returned. The caller reaches the row through
    // the box's parentWidget and has to place it in a layout.
    auto* row = new StatementRow(box, label);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 3, 0, 3);
    line->setSpacing(6);
    line->addWidget(box, 0, Qt::AlignTop);
    line->addWidget(label);
    return box;
}

} // namespace

DisclaimerDialog::DisclaimerDialog(QWidget* master) : QDialog(master) {
    setObjectName(QStringLiteral("disclaimer"));
    setWindowTitle(QStringLiteral("ORVEX · Important Legal Notices"));
    setStyleSheet(QStringLiteral("QDialog#disclaimer { background: %1; }").arg(BG));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 18);
    layout->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("◈ ORVEX"));
    title->setStyleSheet(QStringLiteral("background: %1; color: %2; %3")
                             .arg(BG, GOLD, font_css(20, FontStyle::Bold)));
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(2);
    auto* subtitle = new QLabel(QStringLiteral("ORVEX ALGORITHMS  ·  IMPORTANT LEGAL NOTICES"));
    subtitle->setStyleSheet(QStringLiteral("background: %1; color: %2; %3")
                                .arg(BG, DIM_GOLD, font_css(8, FontStyle::Bold)));
    layout->addWidget(subtitle, 0, Qt::AlignHCenter);
    layout->addSpacing(6);

    auto* rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(GOLD));
    layout->addWidget(padded(rule, QMargins(24, 0, 24, 12)));

    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("notice_frame"));
    frame->setStyleSheet(
        QStringLiteral("QFrame#notice_frame { background: %1; border: 1px solid %2; }")
            .arg(CARD, DIM_GOLD));
    auto* frame_layout = new QVBoxLayout(frame);
    frame_layout->setContentsMargins(1, 1, 1, 1);
    notice = new QPlainTextEdit;
    notice->setObjectName(QStringLiteral("notice"));
    notice->setFrameShape(QFrame::NoFrame);
    notice->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    notice->setWordWrapMode(QTextOption::WordWrap);
    notice->setStyleSheet(QStringLiteral("QPlainTextEdit#notice { background: %1; color: #aaaaaa; "
                                         "border: none; selection-background-color: #2a2000; "
                                         "selection-color: #aaaaaa; %2 }")
                              .arg(CARD, font_css(8)));
    notice->document()->setDocumentMargin(8);
    notice->setPlainText(QString::fromUtf8(DISCLAIMER_TEXT));
    notice->setReadOnly(true);
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    frame_layout->addWidget(notice);
    // The stretch of 1 gives the notice all the height that the other parts leave over, so longer
    // statements make the notice smaller and not the dialog larger.
    layout->addWidget(padded(frame, QMargins(24, 0, 24, 10)), 1);

    auto* statements = new QWidget;
    auto* col = new QVBoxLayout(statements);
    col->setContentsMargins(24, 4, 24, 2);
    col->setSpacing(0);
    statement_1 = statement(QStringLiteral("I have read and understood the notices above and "
                                           "accept the Terms & Conditions of Orvex Algorithms."));
    statement_2 = statement(QStringLiteral(
        "I acknowledge that this software does NOT provide investment advice and that trading "
        "financial instruments involves significant risk of loss."));
    // Either box can be ticked last, so both report to the same slot, which looks at the two
    // together.
    for (QCheckBox* box : {statement_1, statement_2}) {
        connect(box, &QCheckBox::toggled, this, &DisclaimerDialog::_on_check);
    }
    // Adds the whole row and not the bare box; adding the box alone would take it out of its row
    // and away from its text.
    col->addWidget(statement_1->parentWidget(), 0, Qt::AlignLeft);
    col->addWidget(statement_2->parentWidget(), 0, Qt::AlignLeft);
    layout->addWidget(statements);

    btn_continue = new QPushButton(QStringLiteral("CONTINUE →"));
    // The button starts in the state _on_check would give it with nothing ticked, since that slot
    // runs only after a first change.
    set_button_style(btn_continue, ButtonStyle::Disabled, 10);
    btn_continue->setEnabled(false);
    connect(btn_continue, &QPushButton::clicked, this, &DisclaimerDialog::_on_accept);
    layout->addWidget(padded(btn_continue, QMargins(24, 8, 24, 0)));

    setFixedSize(640, 640);
    // Centres the dialog on its screen. Adding the screen's own origin matters with several
    // monitors: on a 1920 wide screen that begins at x 1920, the dialog goes to 1920 + 640 = 2560.
    if (QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - 640) / 2, area.y() + (area.height() - 640) / 2);
    }
    // The dialog shows itself here, so everything above must be in place before this call. Raising
    // and activating then bring it in front of the other windows.
    show();
    raise();
    activateWindow();
}

bool DisclaimerDialog::all_ticked() const {
    return statement_1->isChecked() && statement_2->isChecked();
}

void DisclaimerDialog::_on_check() {
    const bool ok = all_ticked();
    // Look and enabled state are separate settings and have to change together. Removing a tick
    // later locks the button again.
    set_button_style(btn_continue, ok ? ButtonStyle::Gold : ButtonStyle::Disabled, 10);
    btn_continue->setEnabled(ok);
}

void DisclaimerDialog::_on_accept() {
    // Checks the ticks again, so consent does not depend on the button's state alone.
    if (!all_ticked()) {
        return;
    }
    // Set before done, because done sends the dialog's finishing signals and a handler may already
    // ask for the consent.
    accepted_ = true;
    done(QDialog::Accepted);
}

void DisclaimerDialog::_on_close() { done(QDialog::Rejected); }

// Handles the window's close button. It ends with the Rejected result in the same way as reject
// does.
void DisclaimerDialog::closeEvent(QCloseEvent* event) {
    _on_close();
    event->accept();
}

// Qt calls this for the Escape key, which therefore counts as closing the window and not as
// consent.
void DisclaimerDialog::reject() { _on_close(); }

} // namespace orvex::app
