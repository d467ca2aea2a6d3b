// The start-up's second thread (see WarmStart.h).
#include "WarmStart.h"

#include <system_error>
#include <thread>

#include "Skin.h"

namespace warm_start {

void Begin() {
  static std::jthread fonts;
  if (fonts.joinable()) return;
  try {
    fonts = std::jthread([] { PrepareFonts(); });
  } catch (const std::system_error&) {
    // No thread to be had: Qt does it when the first text is laid out, as without this.
  }
}

}  // namespace warm_start
