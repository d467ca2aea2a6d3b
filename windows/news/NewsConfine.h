#pragma once
// The news program gives up what it does not need before it reads a byte from the network:
// memory, CPU time and open files bounded, no core file, no new privileges, and (where the
// kernel has Landlock) no writing anywhere and reading only what name resolution, certificate
// checks and the program's own libraries need. On Windows: a job object of its own bounds its
// memory and CPU time, lets it start no other process and keeps it off the clipboard and the
// desktop's settings, and the low integrity level keeps it from writing the player's files.
// What the platform lacks is said on standard error, and the program goes on without it.

#include <string>
#include <vector>

namespace vexa::news {

struct Confinement {
  bool limits = false;      // the resource limits (Windows: the job's)
  bool noNewPrivs = false;  // no set-user-id gains through exec (Windows: no other process at all)
  bool landlock = false;    // the file system rules (Windows: the low integrity level)
};

// extraReadable: further files or folders to read (a certificate file given for the tests).
Confinement confine(const std::vector<std::string>& extraReadable);

}  // namespace vexa::news
