#pragma once

#include <QFont>
#include <QMargins>
#include <QString>

class QAbstractButton;
class QApplication;
class QWidget;

namespace orvex::app {

// The dark palette with gold accents shared by every window.
inline constexpr const char* BG = "#0d0d0d";
inline constexpr const char* CARD = "#111111";
inline constexpr const char* GOLD = "#c8a84b";
inline constexpr const char* DIM_GOLD = "#7a6830";
inline constexpr const char* TEXT = "#e8e8e8";
inline constexpr const char* FIELD = "#1a1a1a";
inline constexpr const char* GOLD_HOVER = "#e0bc5a";
// Colours the palette leaves open, each at least 4.5:1 against its background: text of buttons
// and hints beside the specified ones, muted figures, losses in tables.
inline constexpr const char* SECONDARY_TEXT = "#b39a4e"; // on #1e1e1e
inline constexpr const char* HINT_TEXT = "#a89050";      // on the card
inline constexpr const char* MUTED_TEXT = "#8a8a8a";     // on the plot and table background
inline constexpr const char* LOSS_TEXT = "#e05545";      // on the plot and table background
inline constexpr const char* DISABLED_BG = "#161616";
inline constexpr const char* DISABLED_TEXT = "#555555";
// The frame of a field whose value a Start check refused.
inline constexpr const char* MARK_FRAME = GOLD;

// The font family used throughout; fontconfig substitutes a metric-compatible face.
inline constexpr const char* FONT_FAMILY = "Courier New";

enum class FontStyle { Regular, Bold, Italic };

// "Courier New" (or `family`) at `points`, requested by name.
QFont app_font(int points, FontStyle style = FontStyle::Regular, const char* family = FONT_FAMILY);

// Style-sheet text for a font: family, size and style.
QString font_css(int points, FontStyle style = FontStyle::Regular);

// Gold and Dim as specified; Secondary for the buttons the palette does not name (Browse…,
// Open folder, ...); Disabled for a button that is never live in its own look.
enum class ButtonStyle { Gold, Dim, Secondary, Disabled };

// Dresses a button in one of the flat styles; `padding` is the inner margin in pixels.
void set_button_style(QAbstractButton* button, ButtonStyle style, int padding);

// Fusion style and the application-wide defaults; call once after creating the QApplication.
void apply_app_style(QApplication& app);

// Wraps `w` in a transparent holder that adds `margins` around it, like grid padding.
QWidget* padded(QWidget* w, QMargins margins, Qt::Alignment align = {});

} // namespace orvex::app
