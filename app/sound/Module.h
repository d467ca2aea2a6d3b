// The sound's module as the rest of the room sees it: loaded on the first need after the first
// frame, from a fixed place beside the program; without it the game is silent.
#pragma once

#include <QString>

#include "Backend.h"

namespace vexa_audio {

// Loads the module on the first call (on the UI thread); null when it is missing or does not
// load, which is told once on the console.
Backend* LoadBackend();
// The loaded module's output; before the module is loaded, and without one, an output that
// never opens (NotStarted until started, then Absent).
Output& TheOutput();
// The module's file: the program's folder and a fixed path from it, never the current
// directory or a search path. Tests, which run from folders of their own, name the build's.
QString ModulePath();
void SetModulePath(const QString& path);

}  // namespace vexa_audio
