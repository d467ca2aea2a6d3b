// The start-up's second thread (see WarmStart.h).
#include "WarmStart.h"

#include <system_error>

#include "Skin.h"

namespace warm_start {

std::jthread Begin() {
  try {
    return std::jthread([] { PrepareFonts(); });
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace warm_start
