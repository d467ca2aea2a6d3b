// The mixing-settings check runs in child copies of the test program with this variable set.
#pragma once

inline constexpr char kMixChildVar[] = "VEXA_SOUND_MIX_CHILD";
// Opens the output as the program does and prints what OpenAL Soft was given: the
// configuration file, its mixing rate and periods a second, then the file's text.
int RunMixChild();
