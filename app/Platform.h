// Which of the desktop's window systems the program runs on (X11, X11 through XWayland, or
// Wayland natively), and what that means for placing its windows.
#pragma once

namespace platform {

// Chooses the platform before the application is made: on a Wayland desktop, X11 through
// XWayland where there is one. A platform the player chose (QT_QPA_PLATFORM, -platform) stands.
// Returns whether it set QT_QPA_PLATFORM, which the caller takes back once the application
// exists, so that programs started from the game choose for themselves.
bool Choose(int argc, char* argv[]);
void ForgetChoice();

// Whether a Wayland compositor places the windows and gives them the keyboard as it sees fit
// (natively, or X11 through XWayland), whatever the program asks for.
bool CompositorPlacesWindows();

}  // namespace platform
