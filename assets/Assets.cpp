// Resource paths of the built-in bitmaps, sounds and icon.
#include "Assets.h"

QString BitmapResourcePath(QStringView name) { return QStringLiteral(":/bitmaps/%1.bmp").arg(name); }

QString SoundResourcePath(QStringView name) { return QStringLiteral(":/sounds/%1.wav").arg(name); }

QString IconResourcePath() { return QStringLiteral(":/icon/vexa.png"); }
