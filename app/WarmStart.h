// The start-up's second thread: Qt's font database filled and the Song face found (fontconfig's
// set-up included) while the UI thread builds the window. Done by the UI thread, this took some
// 18 ms of the first frame, when the first text was laid out.
//
// Measured and left on the UI thread: the pictures. Decoded alongside Qt's connecting to the
// display, or alongside the window's construction together with the fonts, they slowed the UI
// thread down by as much as they saved on a two-core machine. The fonts too start only once the
// application object is made, for the same reason.
#pragma once

#include <thread>

namespace warm_start {

// Starts the work right after the application object is made. The thread is joined when the
// returned object goes, which must be before the application object does: the work uses Qt's
// font database, which ends with it. Empty when no thread could be had (Qt then does the work
// when the first text is laid out).
[[nodiscard]] std::jthread Begin();

}  // namespace warm_start
