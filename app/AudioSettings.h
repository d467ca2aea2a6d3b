// The mixing settings the program gives OpenAL Soft: periods short enough that an effect is heard
// soon after its key, and long enough that the output never runs dry on a busy machine.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

namespace vexa_audio {

// OpenAL Soft mixes in periods of `frames` and keeps `count` of them queued at the sound server.
// Its defaults (1024 x 3) are made for music and put about 50 ms between a call and its sound.
// Smaller periods let a new sound wait less for its turn; more of them keep the reserve that
// carries the output over a mixing thread the system schedules late. On a busy two-core machine
// 256 x 9 (52 ms in reserve at 44.1 kHz) played a steady tone for minutes without a dropout, at
// a little over half the default's delay; 256 x 8 and 512 x 4 (46 ms) were quicker by a few
// milliseconds but dropped out a few times in five minutes, and a dropout is worse than a click
// that comes late.
struct MixPeriods {
  int frames;
  int count;
};
inline constexpr MixPeriods kMixPeriods{256, 9};

// The configuration file's text for these periods.
QByteArray MixConfig(MixPeriods periods);
// Whether a configuration's text sets the period size or count (in its [general] section, or
// before any section).
bool SetsMixPeriods(const QByteArray& config);

// To be called in main() before the application object and before any thread: it sets an
// environment variable, which is safe only while no other thread can read the environment
// (getenv in fontconfig, Qt, libcurl's resolver).
// Unless the player has chosen the periods (ALSOFT_CONF is set, or one of OpenAL Soft's own
// configuration files sets period_size or periods), writes MixConfig(kMixPeriods) to a private
// file and points ALSOFT_CONF at it: OpenAL Soft reads that file at its first call, after the
// others, so the player's other settings still hold. Returns the file written, or an empty string
// when the player's settings stand or no file could be written. Only the first call acts.
QString UseOwnMixSettings();
// Removes the file UseOwnMixSettings() wrote, once, from any thread: called when OpenAL Soft has
// read it, and at exit when it never got that far. The variable stays (see ChildEnvironment).
void RemoveOwnMixSettingsFile();
// The environment for the programs the game starts (the desktop's opener, the browser it
// starts): the process's own, without an ALSOFT_CONF that UseOwnMixSettings() set, which names a
// file that is gone, and was meant for this program only. A player's own ALSOFT_CONF stays.
QProcessEnvironment ChildEnvironment();

}  // namespace vexa_audio
