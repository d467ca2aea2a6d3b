// The checks on the output's opening run in child copies of the test program (the opening is once
// per process) with one of these variables set.
#pragma once

inline constexpr char kNoAudioChildVar[] = "VEXA_SOUND_NO_AUDIO_CHILD";
// The sound's module a child loads instead of the build's.
inline constexpr char kSoundModuleVar[] = "VEXA_SOUND_TEST_MODULE";
int RunNoAudioChild();

// With a sound server that accepts and never answers; the value says how the child ends:
// "quit-while-opening" right after asking for sound, "play-on" once the game has gone on
// without it. Either way it returns from main() while the output's opening is still held.
inline constexpr char kSilentServerChildVar[] = "VEXA_SOUND_SILENT_SERVER_CHILD";
int RunSilentServerChild();

// With the real sound server: music and an effect asked for while the output is still opening.
inline constexpr char kLateOutputChildVar[] = "VEXA_SOUND_LATE_OUTPUT_CHILD";
int RunLateOutputChild();
inline constexpr char kServerComesBackChildVar[] = "VEXA_SOUND_SERVER_COMES_BACK_CHILD";
int RunServerComesBackChild();
