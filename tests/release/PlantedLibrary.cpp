// A stand-in for a library the game needs, planted in the player's folder by the library path
// test: if the dynamic loader ever picks it up, it leaves a marker file and ends the program
// before main() with a status of its own, so a run that uses it cannot pass as a normal one.
#include <unistd.h>
#include <cstdio>

namespace {

__attribute__((constructor)) void announce() {
  if (std::FILE* marker = std::fopen("planted-library-loaded", "w")) {
    std::fputs("a library from the current directory was loaded\n", marker);
    std::fclose(marker);
  }
  _exit(86);
}

}  // namespace
