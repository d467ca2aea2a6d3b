// The no-audio check runs in a child copy of the test program with this variable set.
#pragma once

inline constexpr char kNoAudioChildVar[] = "VEXA_SOUND_NO_AUDIO_CHILD";
int RunNoAudioChild();
