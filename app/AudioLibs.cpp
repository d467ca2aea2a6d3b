// Filling the table of OpenAL Soft and libsndfile entry points (see AudioLibs.h).
#define VEXA_AUDIO_LIBS_FILLING
#include "AudioLibs.h"

#include <QLibrary>
#include <QString>
#include <type_traits>

namespace vexa_audio {

namespace {

#ifdef VEXA_AUDIO_LINKED

// Linked the usual way: on Windows the install step copies beside the program the DLLs it
// imports, and a library opened by name would be missed there.
AudioLibs* Resolve() {
  static AudioLibs libs;
#define VEXA_AUDIO_TAKE(name) libs.name = &::name;
  VEXA_OPENAL_ENTRIES(VEXA_AUDIO_TAKE)
  VEXA_SNDFILE_ENTRIES(VEXA_AUDIO_TAKE)
#undef VEXA_AUDIO_TAKE
  return &libs;
}

#else

// By the names the packages install: the loader looks in the system's library paths (and an
// absolute RUNPATH), never in the current directory.
AudioLibs* Resolve() {
  // Never unloaded: the output and its threads live until the process ends.
  static QLibrary openAl(QStringLiteral("libopenal.so.1"));
  static QLibrary sndfile(QStringLiteral("libsndfile.so.1"));
  if (!openAl.load() || !sndfile.load()) return nullptr;
  // OpenAL Soft opens libpulse itself and closes it when the process ends. A sound server that
  // never answers leaves the output's opening thread waiting inside libpulse for good, and the
  // process ends around it: held here too, libpulse stays mapped under that thread to the end.
  // Without libpulse OpenAL Soft goes to ALSA, so a failure here is no failure.
  static QLibrary pulse(QStringLiteral("libpulse.so.0"));
  pulse.load();
  static AudioLibs libs;
  bool complete = true;
  auto take = [&complete](QLibrary& library, auto& pointer, const char* name) {
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)> >(library.resolve(name));
    if (pointer == nullptr) complete = false;
  };
#define VEXA_AUDIO_RESOLVE_OPENAL(name) take(openAl, libs.name, #name);
#define VEXA_AUDIO_RESOLVE_SNDFILE(name) take(sndfile, libs.name, #name);
  VEXA_OPENAL_ENTRIES(VEXA_AUDIO_RESOLVE_OPENAL)
  VEXA_SNDFILE_ENTRIES(VEXA_AUDIO_RESOLVE_SNDFILE)
#undef VEXA_AUDIO_RESOLVE_OPENAL
#undef VEXA_AUDIO_RESOLVE_SNDFILE
  return complete ? &libs : nullptr;
}

#endif

}  // namespace

const AudioLibs* LoadAudioLibs() {
  static AudioLibs* const libs = Resolve();
  return libs;
}

const AudioLibs& Audio() { return *LoadAudioLibs(); }

}  // namespace vexa_audio
