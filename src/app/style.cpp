/*
 * Turns the shared colour constants and font family into Qt fonts, style-sheet text and a palette.
 * apply_app_style installs the application-wide defaults, while set_button_style gives a single
 * button its own sheet, which wins over the application's sheet where both set a property.
 * font_css is the common piece: it supplies the font part of the button rules and of the
 * application sheet. Nothing is cached, so a look changes only when one of these functions is
 * called again.
 */
#include "app/style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

// Q_INIT_RESOURCE may not stand inside a namespace; the resources of a static library are
// registered by hand.
static void init_app_resources() { Q_INIT_RESOURCE(app); }

namespace orvex::app {

// The TypeWriter hint matters when the named family cannot be found: font matching then looks for
// another typewriter-like face, which keeps columns of text aligned.
QFont app_font(int points, FontStyle style, const char* family) {
    QFont font(QString::fromUtf8(family), points);
    font.setStyleHint(QFont::TypeWriter);
    font.setBold(style == FontStyle::Bold);
    font.setItalic(style == FontStyle::Italic);
    return font;
}

// Returns bare declarations without selector or braces, so that callers can splice them into a
// rule. For 9 points and Bold the result is: font-family: "Courier New"; font-size: 9pt;
// font-weight: bold;
QString font_css(int points, FontStyle style) {
    QString css = QStringLiteral("font-family: \"%1\"; font-size: %2pt;")
                      .arg(QString::fromUtf8(FONT_FAMILY))
                      .arg(points);
    if (style == FontStyle::Bold) {
        css += QStringLiteral(" font-weight: bold;");
    } else if (style == FontStyle::Italic) {
        css += QStringLiteral(" font-style: italic;");
    }
    return css;
}

// Replaces the button's whole style sheet, so a repeated call switches the look and drops anything
// set there before. Only the look changes: ButtonStyle::Disabled does not disable the button.
void set_button_style(QAbstractButton* button, ButtonStyle style, int padding) {
    // Every style has its own disabled look, so that a disabled button never reads as a live one.
    const QString disabled =
        QStringLiteral(" QAbstractButton:disabled { background: %1; color: %2; border: 1px solid "
                       "%1; }")
            .arg(DISABLED_BG, DISABLED_TEXT);
    QString css;
    switch (style) {
    case ButtonStyle::Gold:
        // Each arg() fills the lowest-numbered marker still left, so the calls must keep the order
        // colour, padding, font, hover colour. The disabled rule is appended last because, of two
        // rules with equal specificity, the later one wins.
        css = QStringLiteral("QAbstractButton { background: %1; color: #000000; border: none; "
                             "padding: %2px; %3 } QAbstractButton:hover { background: %4; }")
                  .arg(GOLD)
                  .arg(padding)
                  .arg(font_css(10, FontStyle::Bold))
                  .arg(GOLD_HOVER) +
              disabled;
        break;
    case ButtonStyle::Dim:
        // The specified colours; the frame shows that the button is live.
        css = QStringLiteral("QAbstractButton { background: #1e1e1e; color: %1; border: 1px solid "
                             "%1; padding: %2px; %3 } QAbstractButton:hover { background: "
                             "#252525; }")
                  .arg(DIM_GOLD)
                  .arg(padding)
                  .arg(font_css(9)) +
              disabled;
        break;
    case ButtonStyle::Secondary:
        // The first arg() fills %1 and %2 together, then padding and font take %3 and %4. The
        // :checked rule stands after :hover, so a checked button keeps its own background under
        // the pointer.
        css = QStringLiteral("QAbstractButton { background: #1e1e1e; color: %1; border: 1px solid "
                             "%2; padding: %3px; %4 } QAbstractButton:hover { background: "
                             "#252525; border-color: %1; } QAbstractButton:checked { background: "
                             "#2a2000; }")
                  .arg(SECONDARY_TEXT, DIM_GOLD)
                  .arg(padding)
                  .arg(font_css(9)) +
              disabled;
        break;
    case ButtonStyle::Disabled:
        // Without a hover or :disabled rule the button looks the same in every state.
        css = QStringLiteral("QAbstractButton { background: #2a2a2a; color: #555555; "
                             "border: none; padding: %1px; %2 }")
                  .arg(padding)
                  .arg(font_css(10, FontStyle::Bold));
        break;
    }
    button->setStyleSheet(css);
}

// One arg() call fills all eight markers in a single pass, so its arguments must stay in marker
// order: %1 is BG, %6 the regular 10-point font, %7 the bold 9-point font and %8 FIELD. The tick
// image is a resource path, so the resources have to be registered before a ticked box is drawn.
QString app_css() {
    return QStringLiteral(
               // Scroll bars: a dark track with a dim-gold handle and no arrow buttons.
               "QScrollBar:vertical { background: %2; width: 12px; margin: 0; border: none; }"
               "QScrollBar:horizontal { background: %2; height: 12px; margin: 0; border: none; }"
               "QScrollBar::handle { background: #3a3218; border-radius: 4px; margin: 2px; }"
               "QScrollBar::handle:hover { background: %4; }"
               "QScrollBar::handle:vertical { min-height: 24px; }"
               "QScrollBar::handle:horizontal { min-width: 24px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
               "QAbstractScrollArea::corner { background: %2; }"
               // Message boxes and prompts: the window's background, text and flat buttons.
               "QMessageBox, QInputDialog { background: %1; }"
               "QMessageBox QLabel, QInputDialog QLabel { color: %5; background: transparent; %6 }"
               "QDialogButtonBox { dialogbuttonbox-buttons-have-icons: 0; }"
               "QMessageBox QPushButton, QInputDialog QPushButton, QDialogButtonBox QPushButton {"
               " background: #1e1e1e; color: %3; border: 1px solid %4; padding: 4px 16px;"
               " min-width: 64px; %7 }"
               "QMessageBox QPushButton:hover, QInputDialog QPushButton:hover,"
               " QDialogButtonBox QPushButton:hover { background: #252525; }"
               "QMessageBox QPushButton:default, QInputDialog QPushButton:default,"
               " QDialogButtonBox QPushButton:default { border: 1px solid %3; }"
               "QInputDialog QLineEdit { background: %8; color: %3; border: 1px solid #2a2a2a;"
               " padding: 2px; selection-background-color: #2a2000; %6 }"
               // Tick boxes: a gold frame that shows on the dark background, filled when ticked.
               "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid %3;"
               " background: %8; }"
               "QCheckBox::indicator:hover { border: 1px solid #e0bc5a; }"
               "QCheckBox::indicator:checked { background: %3; image: url(:/orvex/tick.png); }"
               // Tabs are chosen with the mouse or Ctrl+Tab; no focus frame over the gold text.
               "QTabBar { qproperty-drawBase: 0; outline: none; }"
               "QTabBar::tab:focus { outline: none; }"
               "QToolTip { background: %2; color: %5; border: 1px solid %4; }")
        .arg(BG, CARD, GOLD, DIM_GOLD, TEXT, font_css(10), font_css(9, FontStyle::Bold), FIELD);
}

QPalette app_palette() {
    QPalette pal;
    const QColor bg(BG), card(CARD), gold(GOLD), text(TEXT), field(FIELD);
    pal.setColor(QPalette::Window, bg);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Base, field);
    pal.setColor(QPalette::AlternateBase, card);
    pal.setColor(QPalette::Text, text);
    // This value and the highlight colour below repeat #1e1e1e and #2a2000 from the style sheets;
    // change them together, or parts drawn from the palette will differ from styled ones.
    pal.setColor(QPalette::Button, QColor(0x1e, 0x1e, 0x1e));
    pal.setColor(QPalette::ButtonText, gold);
    pal.setColor(QPalette::Highlight, QColor(0x2a, 0x20, 0x00));
    pal.setColor(QPalette::HighlightedText, gold);
    pal.setColor(QPalette::ToolTipBase, card);
    pal.setColor(QPalette::ToolTipText, text);
    pal.setColor(QPalette::PlaceholderText, QColor(0x55, 0x55, 0x55));
    pal.setColor(QPalette::Link, gold);
    // setColor without a group writes the active, inactive and disabled groups alike, so these
    // three overrides must come after the general colours or they would be lost.
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0x55, 0x55, 0x55));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x55, 0x55, 0x55));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x55, 0x55, 0x55));
    return pal;
}

// The application takes ownership of the style object. The resources are registered before the
// sheet that refers to the tick image is set.
void apply_app_style(QApplication& app) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setFont(app_font(10));
    init_app_resources();
    app.setPalette(app_palette());
    app.setStyleSheet(app_css());
}

// The layout makes the holder the parent of w, so deleting the holder deletes w too. The holder
// itself has no parent yet: the caller must place it in a layout or give it one. Hide the holder
// rather than w to remove the margins as well. With margins of 4 left and right and 2 above and
// below, a 100 x 20 widget asks for 108 x 24.
QWidget* padded(QWidget* w, QMargins margins, Qt::Alignment align) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    // With the default empty alignment w fills the space inside the margins; with an alignment it
    // keeps its preferred size in that direction.
    layout->addWidget(w, 0, align);
    return holder;
}

} // namespace orvex::app
