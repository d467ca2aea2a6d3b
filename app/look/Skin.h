// The program's look, shared by every window: the Song face, captions on the skin, the top
// bar's buttons and the menu in the skin's colours. The boxes' card form is beside it
// (CardBox.h); the main window's pictures are its own (Pictures.h).
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QLabel;
class QMenu;
class QToolButton;
class QWidget;

// Song-style face at a pixel size, under any locale: the family list puts a Song/Ming face first.
QFont SongFont(int pixelSize, bool bold = false);

// Fills Qt's font database (fontconfig's configuration and caches first) and finds the Song
// face, as Qt does when the first text is laid out; the start-up does it ahead (WarmStart.h).
// Any thread.
void PrepareFonts();

// Text in a colour of the skin's, whatever the desktop's palette says.
void SetTextColor(QWidget* widget, const QColor& color);
// A caption on the skin: no ground of its own, the skin shows through.
QLabel* MakeLabel(QWidget* parent, QRect geometry, const QString& text, const QColor& color, const QFont& font,
                  Qt::Alignment alignment = Qt::AlignHCenter | Qt::AlignTop);

// What a top bar caption stands on: the skin's pale strip (black and blue captions) or a dark
// plate drawn under the button (red and fuchsia ones).
enum class TopBarGround { Pale, Plate };
void StyleTopBarButton(QToolButton* button, const QColor& caption, TopBarGround ground);

// The pop-up menu wears the skin's colours rather than the desktop's.
void StyleMenu(QMenu* menu);
