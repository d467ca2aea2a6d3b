// Where the built-in assets live inside the program's Qt resources.
//
// Everything listed in assets/CMakeLists.txt is compiled into the vexa_assets library; linking
// it is all a program needs (no Q_INIT_RESOURCE call), the resource initialisers travel with
// the library's link interface.
#pragma once

#include <QString>
#include <QStringView>

// ":/bitmaps/<name>.bmp", e.g. "tt", "fk49", "back", "skin".
QString BitmapResourcePath(QStringView name);
// ":/sounds/<name>.wav", e.g. "start", "xc".
QString SoundResourcePath(QStringView name);
// ":/icon/vexa.png", the 256 x 256 window icon.
QString IconResourcePath();
