// OpenAL Soft and libsndfile, opened when the program first wants sound instead of at exec.
//
// Linked the usual way, the two libraries and everything they bring (FLAC, Vorbis, Opus, mpg123,
// LAME and their helpers: about twenty libraries) are mapped and relocated before main() runs,
// for a first frame that plays nothing. Opened here, they cost that time when the first player
// opens the output, which already waits for the first frame.
//
// Sound.cpp includes this after the libraries' own headers and so calls through the table with
// the usual names; nothing else should include it.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <sndfile.h>

// Every entry point the players use, as X(name).
#define VEXA_OPENAL_ENTRIES(X) \
  X(alBufferData)              \
  X(alDeleteBuffers)           \
  X(alDeleteSources)           \
  X(alGenBuffers)              \
  X(alGenSources)              \
  X(alGetError)                \
  X(alGetSourcei)              \
  X(alSourcePause)             \
  X(alSourcePlay)              \
  X(alSourceQueueBuffers)      \
  X(alSourceStop)              \
  X(alSourceUnqueueBuffers)    \
  X(alSourcei)                 \
  X(alcCloseDevice)            \
  X(alcCreateContext)          \
  X(alcDestroyContext)         \
  X(alcGetIntegerv)            \
  X(alcIsExtensionPresent)     \
  X(alcMakeContextCurrent)     \
  X(alcOpenDevice)
#define VEXA_SNDFILE_ENTRIES(X) \
  X(sf_close)                   \
  X(sf_open_virtual)            \
  X(sf_readf_short)             \
  X(sf_seek)

namespace vexa_audio {

struct AudioLibs {
// A member declaration: the name cannot stand in parentheses.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define VEXA_AUDIO_POINTER(name) decltype(&::name) name = nullptr;
  VEXA_OPENAL_ENTRIES(VEXA_AUDIO_POINTER)
  VEXA_SNDFILE_ENTRIES(VEXA_AUDIO_POINTER)
#undef VEXA_AUDIO_POINTER
};

// Opens both libraries on the first call (from the thread that opens the output) and resolves
// every entry point. Null, then and on every later call, when a library or an entry point is
// missing: the program then has no sound, as on a machine without an audio output. The libraries
// stay loaded, and so does libpulse (see AudioLibs.cpp).
const AudioLibs* LoadAudioLibs();
// The table once LoadAudioLibs() succeeded: the players call it only past that point.
const AudioLibs& Audio();

}  // namespace vexa_audio

// The usual names, through the table (left out where the table itself is filled).
#ifndef VEXA_AUDIO_LIBS_FILLING
#define alBufferData (::vexa_audio::Audio().alBufferData)
#define alDeleteBuffers (::vexa_audio::Audio().alDeleteBuffers)
#define alDeleteSources (::vexa_audio::Audio().alDeleteSources)
#define alGenBuffers (::vexa_audio::Audio().alGenBuffers)
#define alGenSources (::vexa_audio::Audio().alGenSources)
#define alGetError (::vexa_audio::Audio().alGetError)
#define alGetSourcei (::vexa_audio::Audio().alGetSourcei)
#define alSourcePause (::vexa_audio::Audio().alSourcePause)
#define alSourcePlay (::vexa_audio::Audio().alSourcePlay)
#define alSourceQueueBuffers (::vexa_audio::Audio().alSourceQueueBuffers)
#define alSourceStop (::vexa_audio::Audio().alSourceStop)
#define alSourceUnqueueBuffers (::vexa_audio::Audio().alSourceUnqueueBuffers)
#define alSourcei (::vexa_audio::Audio().alSourcei)
#define alcCloseDevice (::vexa_audio::Audio().alcCloseDevice)
#define alcCreateContext (::vexa_audio::Audio().alcCreateContext)
#define alcDestroyContext (::vexa_audio::Audio().alcDestroyContext)
#define alcGetIntegerv (::vexa_audio::Audio().alcGetIntegerv)
#define alcIsExtensionPresent (::vexa_audio::Audio().alcIsExtensionPresent)
#define alcMakeContextCurrent (::vexa_audio::Audio().alcMakeContextCurrent)
#define alcOpenDevice (::vexa_audio::Audio().alcOpenDevice)
#define sf_close (::vexa_audio::Audio().sf_close)
#define sf_open_virtual (::vexa_audio::Audio().sf_open_virtual)
#define sf_readf_short (::vexa_audio::Audio().sf_readf_short)
#define sf_seek (::vexa_audio::Audio().sf_seek)
#endif
