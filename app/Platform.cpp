// Choosing the window system, and what the chosen one lets the program do.
#include "Platform.h"

#include <QGuiApplication>
#include <QString>

namespace platform {

// The X11 platform is the one the game is built and tested against (placement and activation
// hints, a window manager's minimise), and it needs nothing beyond Qt's base plugins. Without
// XWayland the game runs natively, which needs Qt's Wayland plugin (qt6-wayland).
bool Choose(int argc, char* argv[]) {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return false;
  for (int i = 1; i < argc; ++i)
    if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0) return false;
  // Qt tries the list in order and takes the first that connects.
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "wayland;xcb" : "xcb;wayland");
  return true;
}

void ForgetChoice() { qunsetenv("QT_QPA_PLATFORM"); }

bool CompositorPlacesWindows() {
  const QString name = QGuiApplication::platformName();
  return name == QLatin1String("wayland") ||
         (name == QLatin1String("xcb") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
}

}  // namespace platform
