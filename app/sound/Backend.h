// What the sound's module (vexa-sound) gives the rest of the room: the output and the decoding,
// the only parts that touch the sound server's and the decoder's libraries. The game loads the
// module after its first frame, so that those libraries are not mapped before it; a module that
// is missing or does not load leaves the game silent, as no sound server does.
//
// Plain C++ on both sides, no Qt: the module is built with the same compiler and standard
// library as the program, and is never unloaded, so objects made on one side may end on the
// other.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vexa_audio {

// What the output plays; everything is converted to it on the way in, so the mixer only adds.
inline constexpr int kOutputRate = 44100;
inline constexpr int kOutputChannels = 2;

// Interleaved stereo frames at kOutputRate.
struct Pcm {
  std::vector<std::int16_t> samples;
  std::size_t Frames() const { return samples.size() / kOutputChannels; }
};

// The music as the mixer takes it: adds its next frames, up to `frames`, into the mix. Called on
// the output's own thread; must never wait.
class MusicSource {
 public:
  virtual void MixInto(std::int32_t* mix, std::size_t frames) = 0;

 protected:
  ~MusicSource() = default;
};

// The music's file as the decoder reads it, at offsets of its own. Read on the feeder's thread,
// which a read that never returns may hold for good: an implementation touches nothing that
// ends with the program.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::int64_t Size() const = 0;
  // Up to `count` bytes at `offset` into `into`: how many were read, 0 at the end or on an error.
  virtual std::int64_t ReadAt(void* into, std::int64_t count, std::int64_t offset) = 0;
};

// A track turned into output frames piece by piece, looping: at its end it starts again from its
// first frame, the wave running on across the seam.
class TrackDecoder {
 public:
  virtual ~TrackDecoder() = default;
  virtual int TrackRate() const = 0;
  // Frames of the track at its own rate; 0 when the file does not say.
  virtual std::int64_t TrackFrames() const = 0;

  // Appends up to `frames` output frames to `out`, and for each stretch the track frame it
  // began at (so the player can tell its position). False when the track yields nothing any
  // more: a read failed, or a whole pass from its first frame gave no sound.
  struct Piece {
    std::size_t outputOffset;  // into what was appended
    std::int64_t trackFrame;
    bool loopStart;  // the track starts over here
  };
  virtual bool Read(std::size_t frames, std::vector<std::int16_t>& out, std::vector<Piece>& pieces) = 0;
};

// The process's one audio output, into which a small mixer adds the one effect channel and the
// music as the system asks for sound. Nothing here waits for the sound server (or the audio
// device): the opening is made beside the caller and given up after its bound; when the server
// goes away, or never answers, the output tries again every kRetryMs and comes back by itself;
// closing only lets go.
class Output {
 public:
  enum class Phase { NotStarted, Opening, Ready, Absent };
  // Between attempts once the server is gone: the sound is back within this of a new server.
  static constexpr int kRetryMs = 500;

  // Begins opening, once per process, giving up an attempt that is not answered in boundMs;
  // returns at once.
  virtual void Start(int boundMs) = 0;
  // Closes the output and lets its thread end; never waits for the server. The output stays
  // closed for the rest of the process.
  virtual void Shutdown() = 0;

  virtual Phase CurrentPhase() = 0;
  virtual std::chrono::steady_clock::time_point Deadline() = 0;
  // Starts the opening if need be and waits until it has come to an end or its deadline has
  // passed: true with a stream.
  virtual bool WaitOpened(int boundMs) = 0;
  // How many times a stream has come up: a new value after a loss means the server is back.
  virtual std::uint64_t Epoch() = 0;
  // Called on the output's thread whenever the phase or epoch changed; it should only post.
  virtual void SetListener(std::function<void()> listener) = 0;

  // Starts `pcm` at once, cutting off the effect still playing; null silences the channel.
  virtual void PlayEffect(std::shared_ptr<const Pcm> pcm) = 0;
  virtual void SetMusic(std::shared_ptr<MusicSource> music) = 0;

 protected:
  ~Output() = default;
};

class Backend {
 public:
  // The one output, never freed: its thread may outlive everything else.
  virtual Output& TheOutput() = 0;
  // A whole effect file's bytes decoded; null when the decoder takes no sound from them (not a
  // sound file, more than two channels, no samples). Bounded to 30 s of sound.
  virtual std::shared_ptr<const Pcm> DecodeEffect(const char* bytes, std::size_t size) = 0;
  // Null when the decoder does not take the file.
  virtual std::unique_ptr<TrackDecoder> OpenTrack(std::unique_ptr<ByteSource> file) = 0;

 protected:
  ~Backend() = default;
};

// The module's one exported function, by this name: a module built against another form of this
// header has another name, and is refused as one that does not load.
using BackendEntry = Backend* (*)();
inline constexpr char kBackendEntryName[] = "vexa_sound_backend_1";

}  // namespace vexa_audio
