#include "app/style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QStyleFactory>
#include <QWidget>

namespace orvex::app {

QFont app_font(int points, FontStyle style, const char* family) {
    QFont font(QString::fromUtf8(family), points);
    font.setStyleHint(QFont::TypeWriter);
    font.setBold(style == FontStyle::Bold);
    font.setItalic(style == FontStyle::Italic);
    return font;
}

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

void set_button_style(QAbstractButton* button, ButtonStyle style, int padding) {
    QString css;
    switch (style) {
    case ButtonStyle::Gold:
        css = QStringLiteral("QAbstractButton { background: %1; color: #000000; border: none; "
                             "padding: %2px; %3 } QAbstractButton:hover { background: %4; }")
                  .arg(GOLD)
                  .arg(padding)
                  .arg(font_css(10, FontStyle::Bold))
                  .arg(GOLD_HOVER);
        break;
    case ButtonStyle::Dim:
        css = QStringLiteral("QAbstractButton { background: #1e1e1e; color: %1; border: none; "
                             "padding: %2px; %3 } QAbstractButton:hover { background: #252525; }")
                  .arg(DIM_GOLD)
                  .arg(padding)
                  .arg(font_css(9));
        break;
    case ButtonStyle::Disabled:
        css = QStringLiteral("QAbstractButton { background: #2a2a2a; color: #555555; "
                             "border: none; padding: %1px; %2 }")
                  .arg(padding)
                  .arg(font_css(10, FontStyle::Bold));
        break;
    }
    button->setStyleSheet(css);
}

void apply_app_style(QApplication& app) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setFont(app_font(10));
}

QWidget* padded(QWidget* w, QMargins margins, Qt::Alignment align) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    layout->addWidget(w, 0, align);
    return holder;
}

} // namespace orvex::app
