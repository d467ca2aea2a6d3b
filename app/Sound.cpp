// Sound effects on one channel and the looping background track, on OpenAL Soft + libsndfile.
#include "Sound.h"

#include "AudioSettings.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <sndfile.h>

#include "AudioLibs.h"
#include "PlayerData.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vexa_audio {

namespace {

// An effect file larger than this is not one of ours (the longest built-in one is 140 KB);
// it is left undecoded rather than read into memory.
constexpr qint64 kMaxEffectBytes = 8 << 20;
// Longer than any effect: bounds the memory of a decoded one.
constexpr sf_count_t kMaxEffectSeconds = 30;
// The music streams, so its size never reaches memory; past this it is not taken for a
// track (an hour at 320 kbit/s is 144 MB), and a huge file cannot keep the decoder's opening
// scan busy.
constexpr qint64 kMaxMusicBytes = 256LL << 20;

// Music streaming: this many buffers of this length are queued on the source. The feeder
// wakes every kFeedPeriod, so the queue holds about ten periods in reserve against a feeder
// that the system schedules late.
constexpr int kStreamBuffers = 8;
constexpr int kChunkMs = 50;
constexpr auto kFeedPeriod = std::chrono::milliseconds(20);

// libsndfile reading from a byte array (the effects live in Qt resources, not in files).
struct MemoryFile {
  QByteArray bytes;
  sf_count_t pos = 0;
};

sf_count_t MemLength(void* user) { return static_cast<MemoryFile*>(user)->bytes.size(); }

sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->bytes.size() : 0;
  const sf_count_t to = base + offset;
  if (to < 0 || to > f->bytes.size()) return -1;
  f->pos = to;
  return to;
}

sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t n = std::clamp<sf_count_t>(count, 0, f->bytes.size() - f->pos);
  std::memcpy(ptr, f->bytes.constData() + f->pos, static_cast<std::size_t>(n));
  f->pos += n;
  return n;
}

sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

// libsndfile reading the music through a QFile, on the feeder thread once the stream runs.
sf_count_t FileLength(void* user) { return static_cast<QFile*>(user)->size(); }

sf_count_t FileSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<QFile*>(user);
  const sf_count_t base = whence == SEEK_CUR ? f->pos() : whence == SEEK_END ? f->size() : 0;
  const sf_count_t to = base + offset;
  if (to < 0 || !f->seek(to)) return -1;
  return to;
}

sf_count_t FileRead(void* ptr, sf_count_t count, void* user) {
  return std::max<sf_count_t>(0, static_cast<QFile*>(user)->read(static_cast<char*>(ptr), count));
}

sf_count_t FileWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t FileTell(void* user) { return static_cast<QFile*>(user)->pos(); }

// OpenAL takes 16-bit mono or stereo; libsndfile converts any sample format to 16 bits.
ALenum FormatFor(const SF_INFO& info) {
  if (info.samplerate < 1000 || info.samplerate > 384000) return AL_NONE;
  if (info.channels == 1) return AL_FORMAT_MONO16;
  if (info.channels == 2) return AL_FORMAT_STEREO16;
  return AL_NONE;
}

}  // namespace

// The device and its context, shared by the players of the process. OpenAL's current context
// is process-wide, so there is only ever one.
class Output {
 public:
  // The output once the opening has brought one, kept for the life of the process: a fresh
  // PulseAudio stream stays silent for its first second or two (measured on a null sink), which
  // must be paid once, right after the first frame, and not again by every player. Null while
  // the output is opening and when there is none.
  static std::shared_ptr<Output> Acquire();

  ~Output() {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(m_context);
    alcCloseDevice(m_device);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // False once the sound server has gone away under us.
  bool Connected() const {
    if (alcIsExtensionPresent(m_device, "ALC_EXT_disconnect") == ALC_FALSE) return true;
    ALCint connected = 1;
    alcGetIntegerv(m_device, ALC_CONNECTED, 1, &connected);
    return connected != 0;
  }

 private:
  Output(ALCdevice* device, ALCcontext* context) : m_device(device), m_context(context) {}
  ALCdevice* m_device;
  ALCcontext* m_context;
};

// The opening of the output, shared by the UI thread and the opening thread.
//
// The thread is detached and never waited for: a server that accepts and never answers keeps
// it in alcOpenDevice for good (OpenAL Soft sets up its back ends inside the first ALC call,
// under a once-flag, so every later ALC call of the process would wait behind it too). Once the
// opening has been given up, nothing in the program makes another OpenAL call. What the thread
// touches is this object, allocated once and never freed, so that a thread that comes back at
// any time, even while the process ends, finds it still there; libpulse and OpenAL Soft stay
// loaded for the same reason (AudioLibs).
struct Opening {
  std::mutex mutex;
  std::condition_variable changed;
  TAudioOutput::State state = TAudioOutput::State::NotStarted;
  std::chrono::steady_clock::time_point deadline;
  ALCdevice* device = nullptr;  // with state Ready
  ALCcontext* context = nullptr;
  TAudioOutput* relay = nullptr;  // told on the UI thread when the opening ends

  static Opening& Get() {
    static auto* const opening = new Opening;  // never freed: see above
    return *opening;
  }

  // Called with the mutex held.
  void Start() {
    state = TAudioOutput::State::Opening;
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TAudioOutput::kOpenBoundMs);
    try {
      std::thread(&OpenBeside).detach();
    } catch (const std::system_error&) {
      state = TAudioOutput::State::Absent;
    }
  }

  // Called with the mutex held: an opening past its deadline counts as failed from now on.
  void GiveUpWhenLate() {
    if (state == TAudioOutput::State::Opening && std::chrono::steady_clock::now() >= deadline)
      state = TAudioOutput::State::Absent;
  }

  static void OpenBeside();
};

void Opening::OpenBeside() {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  if (LoadAudioLibs() != nullptr) {
    // The default device: PulseAudio when a server runs, else ALSA. OpenAL Soft's "null"
    // output is never chosen by default, so a machine without either gets nothing here.
    device = alcOpenDevice(nullptr);
    // OpenAL Soft has read its configuration by now (at the first call, before any back end).
    RemoveOwnMixSettingsFile();
    if (device != nullptr) {
      // Nothing here uses effect slots. OpenAL Soft 1.19 sets up its 256 mixing voices when the
      // context is made, whatever the attributes ask for, each with room for the sends: without
      // them the context holds 0.75 MiB less.
      constexpr std::array<ALCint, 3> attributes{ALC_MAX_AUXILIARY_SENDS, 0, 0};
      context = alcCreateContext(device, attributes.data());
      if (context == nullptr || alcMakeContextCurrent(context) == ALC_FALSE) {
        if (context != nullptr) alcDestroyContext(context);
        alcCloseDevice(device);
        device = nullptr;
        context = nullptr;
      }
    }
  }
  Opening& opening = Get();
  std::unique_lock lock(opening.mutex);
  // Past the bound the game has gone on without sound, whether or not the UI thread has looked.
  opening.GiveUpWhenLate();
  if (opening.state == TAudioOutput::State::Opening) {
    opening.state = device != nullptr ? TAudioOutput::State::Ready : TAudioOutput::State::Absent;
    opening.device = std::exchange(device, nullptr);
    opening.context = std::exchange(context, nullptr);
  }
  if (opening.relay != nullptr) QMetaObject::invokeMethod(opening.relay, &TAudioOutput::Settle, Qt::QueuedConnection);
  opening.changed.notify_all();
  lock.unlock();
  // Too late: the program has gone on without sound, and no player will ever use this one.
  if (device != nullptr) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
  }
}

std::shared_ptr<Output> Output::Acquire() {
  static std::shared_ptr<Output> current;
  if (current) return current;
  Opening& opening = Opening::Get();
  std::lock_guard lock(opening.mutex);
  if (opening.state != TAudioOutput::State::Ready) return nullptr;
  current = std::shared_ptr<Output>(new Output(opening.device, opening.context));
  return current;
}

// The music's decoder and source, fed by a thread of its own. Every member below the mutex
// is guarded by it; OpenAL calls on the source are made under it too, so that the feeder's
// unqueue-and-refill never interleaves with Play(), Stop() or Position().
struct Stream {
  struct Chunk {
    sf_count_t start;  // frame of the track where this buffer begins
    ALint frames;
  };

  ~Stream() {
    {
      std::lock_guard lock(mutex);
      quit = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
    // No OpenAL call without an output: while it opens, the first one would wait for it.
    if (output) {
      if (source != 0) {
        alSourceStop(source);
        alDeleteSources(1, &source);
      }
      alDeleteBuffers(kStreamBuffers, buffers.data());
    }
    if (file != nullptr) sf_close(file);
  }

  // Decodes the next stretch of the track into `buffer` and queues it. At the end of the
  // track the decoder starts over at once, so the first buffer of the next pass follows the
  // last one of this pass on the source's queue with nothing between them. A buffer never
  // spans the loop point, which keeps the position a plain sum. False when the track yields
  // nothing more, even from its start.
  bool QueueNext(ALuint buffer) {
    sf_count_t got = sf_readf_short(file, scratch.data(), chunkFrames);
    if (got <= 0) {
      if (readPos == 0 || sf_seek(file, 0, SEEK_SET) != 0) return false;
      readPos = 0;
      got = sf_readf_short(file, scratch.data(), chunkFrames);
      if (got <= 0) return false;
    }
    alBufferData(buffer, format, scratch.data(), static_cast<ALsizei>(got * info.channels * 2), info.samplerate);
    alSourceQueueBuffers(source, 1, &buffer);
    if (alGetError() != AL_NO_ERROR) return false;
    queued.push_back({readPos, static_cast<ALint>(got)});
    readPos += got;
    return true;
  }

  // Takes back the buffers the source has played and refills them; restarts a source that ran
  // dry while it should be playing. Called with the mutex held.
  bool Service() {
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) {
      ALuint buffer = 0;
      alSourceUnqueueBuffers(source, 1, &buffer);
      if (!queued.empty()) queued.pop_front();
      if (!queued.empty() && queued.front().start == 0) ++loops;
      if (!QueueNext(buffer)) return false;
    }
    if (playing) {
      ALint state = AL_STOPPED;
      alGetSourcei(source, AL_SOURCE_STATE, &state);
      if (state != AL_PLAYING) alSourcePlay(source);
    }
    return alGetError() == AL_NO_ERROR;
  }

  void Feed() {
    std::unique_lock lock(mutex);
    while (!quit) {
      if (!failed && playing && (!Service() || !output->Connected())) {
        failed = true;
        playing = false;
        onFail();
      }
      // Idle while paused or failed: a paused game costs no wake-ups.
      if (playing)
        wake.wait_for(lock, kFeedPeriod);
      else
        wake.wait(lock);
    }
  }

  qint64 PositionMs() const {
    ALint offset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);  // from the front of the queue
    for (const Chunk& chunk : queued) {
      if (offset < chunk.frames) return (chunk.start + offset) * 1000 / info.samplerate;
      offset -= chunk.frames;
    }
    return queued.empty() ? 0 : queued.front().start * 1000 / info.samplerate;
  }

  std::shared_ptr<Output> output;
  std::unique_ptr<QFile> track;  // what the decoder reads, closed after it
  SNDFILE* file = nullptr;
  SF_INFO info{};
  ALenum format = AL_NONE;
  sf_count_t chunkFrames = 0;
  std::function<void()> onFail;  // called on the feeder thread, with the mutex held
  std::thread thread;

  mutable std::mutex mutex;
  std::condition_variable wake;
  ALuint source = 0;
  std::array<ALuint, kStreamBuffers> buffers{};
  std::vector<short> scratch;
  std::deque<Chunk> queued;
  sf_count_t readPos = 0;
  int loops = 0;
  bool playing = false;
  bool failed = false;
  bool quit = false;
};

}  // namespace vexa_audio

using vexa_audio::Opening;
using vexa_audio::Output;
using vexa_audio::Stream;

TAudioOutput& TAudioOutput::Instance() {
  // One per application object, dying with it; the opening itself is the process's.
  static QPointer<TAudioOutput> instance;
  if (instance.isNull()) instance = new TAudioOutput(QCoreApplication::instance());
  return *instance;
}

TAudioOutput::~TAudioOutput() {
  Opening& opening = Opening::Get();
  std::lock_guard lock(opening.mutex);
  if (opening.relay == this) opening.relay = nullptr;
}

void TAudioOutput::Open() {
  Opening& opening = Opening::Get();
  std::chrono::steady_clock::time_point deadline;
  {
    std::lock_guard lock(opening.mutex);
    opening.relay = this;
    if (opening.state == State::NotStarted) opening.Start();
    deadline = opening.deadline;
  }
  // The bound, kept on the UI thread: past it the opening counts as failed, whatever the thread
  // is doing.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  QTimer::singleShot(std::max<std::chrono::milliseconds::rep>(0, left.count()) + 1, Qt::PreciseTimer, this,
                     &TAudioOutput::Settle);
  Settle();
}

TAudioOutput::State TAudioOutput::CurrentState() {
  Opening& opening = Opening::Get();
  std::lock_guard lock(opening.mutex);
  opening.GiveUpWhenLate();
  return opening.state;
}

void TAudioOutput::Settle() {
  if (m_reported) return;
  const State state = CurrentState();
  if (state == State::NotStarted || state == State::Opening) return;
  m_reported = true;
  emit settled(state == State::Ready);
}

bool VexaHasAudioOutput() {
  Opening& opening = Opening::Get();
  std::unique_lock lock(opening.mutex);
  if (opening.state == TAudioOutput::State::NotStarted) opening.Start();
  opening.changed.wait_until(lock, opening.deadline,
                             [&opening] { return opening.state != TAudioOutput::State::Opening; });
  opening.GiveUpWhenLate();
  return opening.state == TAudioOutput::State::Ready;
}

// ---------------------------------------------------------------------------------------------

struct TEffectPlayer::Effect {
  QString name;
  ALuint buffer = 0;
  bool decoded = false;
};

TEffectPlayer::TEffectPlayer(QObject* parent, QString prefix) : QObject(parent), m_prefix(std::move(prefix)) {}

TEffectPlayer::~TEffectPlayer() {
  if (m_output) {
    alSourceStop(m_source);
    alDeleteSources(1, &m_source);
    for (qsizetype i = 0; i < Names().size(); ++i) alDeleteBuffers(1, &m_effects[static_cast<std::size_t>(i)].buffer);
  }
}

const QStringList& TEffectPlayer::Names() {
  static const QStringList names{QStringLiteral("start"), QStringLiteral("pause"), QStringLiteral("turn"),
                                 QStringLiteral("down"),  QStringLiteral("xc"),    QStringLiteral("next"),
                                 QStringLiteral("lose"),  QStringLiteral("xa"),    QStringLiteral("ct")};
  return names;
}

bool TEffectPlayer::Decode(Effect& effect) const {
  if (vexa_audio::LoadAudioLibs() == nullptr) return false;
  // Through QFile, so that resources and plain files read alike; a file's type is checked
  // first, since opening a named pipe would block.
  const QString path = m_prefix + effect.name + QStringLiteral(".wav");
  if (!path.startsWith(QLatin1Char(':'))) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > vexa_audio::kMaxEffectBytes) return false;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > vexa_audio::kMaxEffectBytes) return false;
  vexa_audio::MemoryFile memory{file.readAll(), 0};
  SF_VIRTUAL_IO io{vexa_audio::MemLength, vexa_audio::MemSeek, vexa_audio::MemRead, vexa_audio::MemWrite,
                   vexa_audio::MemTell};
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &memory);
  if (sf == nullptr) return false;
  const ALenum format = vexa_audio::FormatFor(info);
  const sf_count_t maxFrames = vexa_audio::kMaxEffectSeconds * info.samplerate;
  std::vector<short> pcm;
  if (format != AL_NONE) {
    std::array<short, 4096> block{};
    const sf_count_t blockFrames = static_cast<sf_count_t>(block.size()) / info.channels;
    sf_count_t frames = 0;
    for (sf_count_t got; frames < maxFrames && (got = sf_readf_short(sf, block.data(), blockFrames)) > 0; frames += got)
      pcm.insert(pcm.end(), block.begin(), block.begin() + got * info.channels);
  }
  sf_close(sf);
  if (pcm.empty()) return false;
  if (m_output) {
    alBufferData(effect.buffer, format, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(short)), info.samplerate);
    if (alGetError() != AL_NO_ERROR) return false;
  }
  // Without an output the samples are not kept: nothing could play them.
  return true;
}

void TEffectPlayer::Load() {
  if (m_loaded) return;
  m_loaded = true;
  const auto count = static_cast<std::size_t>(Names().size());
  m_effects = std::make_unique<Effect[]>(count);
  for (std::size_t i = 0; i < count; ++i) m_effects[i].name = Names()[static_cast<qsizetype>(i)];
  TAudioOutput& output = TAudioOutput::Instance();
  output.Open();
  const TAudioOutput::State state = TAudioOutput::CurrentState();
  if (state == TAudioOutput::State::Ready || state == TAudioOutput::State::Absent) {
    LoadWithOutput();
    return;
  }
  m_waiting = true;
  connect(&output, &TAudioOutput::settled, this, [this] {
    m_waiting = false;
    LoadWithOutput();
  });
}

void TEffectPlayer::LoadWithOutput() {
  m_output = Output::Acquire();
  if (m_output) {
    alGetError();
    alGenSources(1, &m_source);
    // Effects are not placed in space: they sound as recorded.
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    if (alGetError() != AL_NO_ERROR) m_output.reset();
  }
  for (qsizetype i = 0; i < Names().size(); ++i) {
    Effect& effect = m_effects[static_cast<std::size_t>(i)];
    if (m_output) alGenBuffers(1, &effect.buffer);
    effect.decoded = Decode(effect);
  }
}

bool TEffectPlayer::IsReady() const {
  if (!m_loaded || m_waiting) return false;
  for (qsizetype i = 0; i < Names().size(); ++i)
    if (!m_effects[static_cast<std::size_t>(i)].decoded) return false;
  return true;
}

void TEffectPlayer::Play(QStringView name) {
  if (!m_loaded) return;
  const qsizetype index = Names().indexOf(name);
  if (index < 0) return;
  Effect& effect = m_effects[static_cast<std::size_t>(index)];
  if (!m_waiting && !effect.decoded) effect.decoded = Decode(effect);
  if (m_output && effect.decoded) {
    // Stopping detaches the old sample at once; the source then starts the new one from its
    // first frame on the next mix.
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, static_cast<ALint>(effect.buffer));
    alSourcePlay(m_source);
  }
  emit played(effect.name);
}

// ---------------------------------------------------------------------------------------------

TMusicPlayer::TMusicPlayer(QObject* parent) : QObject(parent) {
  // A report that arrives after the track was replaced is dropped.
  connect(
      this, &TMusicPlayer::streamFailed, this,
      [this](quint64 generation) {
        if (generation == m_generation) Fail();
      },
      Qt::QueuedConnection);
}

TMusicPlayer::~TMusicPlayer() { Close(); }

void TMusicPlayer::Close() {
  QObject::disconnect(m_waitForOutput);
  m_open = false;
  m_wantPlaying = false;
  m_stream.reset();  // joins the feeder
  m_output.reset();
}

namespace {

// The music file, opened for the decoder; null when it is not one to play. Opened the way
// every file from the player's side is (a link to the player's music is followed).
std::unique_ptr<QFile> OpenTrack(const QString& fileName) {
  player_files::TOpened opened = player_files::Open(fileName, vexa_audio::kMaxMusicBytes);
  if (opened.check != player_files::TCheck::Regular || opened.size <= 0) return nullptr;
  return std::move(opened.file);
}

}  // namespace

bool TMusicPlayer::Open(const QString& fileName) {
  Close();

  TAudioOutput& output = TAudioOutput::Instance();
  output.Open();
  const TAudioOutput::State state = TAudioOutput::CurrentState();
  if (state == TAudioOutput::State::Absent) return false;

  auto file = OpenTrack(fileName);
  if (!file || vexa_audio::LoadAudioLibs() == nullptr) return false;
  auto stream = std::make_unique<Stream>();
  stream->track = std::move(file);
  SF_VIRTUAL_IO io{vexa_audio::FileLength, vexa_audio::FileSeek, vexa_audio::FileRead, vexa_audio::FileWrite,
                   vexa_audio::FileTell};
  stream->file = sf_open_virtual(&io, SFM_READ, &stream->info, stream->track.get());
  if (stream->file == nullptr) return false;
  stream->format = vexa_audio::FormatFor(stream->info);
  if (stream->format == AL_NONE) return false;
  stream->chunkFrames = std::max(1, stream->info.samplerate * vexa_audio::kChunkMs / 1000);
  stream->scratch.resize(static_cast<std::size_t>(stream->chunkFrames * stream->info.channels));

  // The feeder reports a failure through the event loop (the player outlives the feeder, which
  // it joins).
  const quint64 generation = ++m_generation;
  stream->onFail = [this, generation] { emit streamFailed(generation, QPrivateSignal()); };
  m_stream = std::move(stream);
  m_open = true;
  if (state == TAudioOutput::State::Ready) {
    if (!Start()) {
      Close();
      return false;
    }
    return true;
  }
  // The track waits for the output, and so does a Play() asked for meanwhile; an output that
  // never comes is this track's failure.
  m_waitForOutput = connect(&output, &TAudioOutput::settled, this, [this](bool ready) {
    QObject::disconnect(m_waitForOutput);
    if (!ready || !Start()) {
      Fail();
      return;
    }
    if (m_wantPlaying) StartPlaying();
  });
  return true;
}

bool TMusicPlayer::Start() {
  auto output = Output::Acquire();
  if (!output) return false;
  Stream* stream = m_stream.get();
  stream->output = output;
  alGetError();
  alGenSources(1, &stream->source);
  if (alGetError() != AL_NO_ERROR) {
    stream->source = 0;
    return false;
  }
  alSourcei(stream->source, AL_SOURCE_RELATIVE, AL_TRUE);
  alGenBuffers(vexa_audio::kStreamBuffers, stream->buffers.data());
  if (alGetError() != AL_NO_ERROR) {
    stream->buffers.fill(0);
    return false;
  }
  // The whole queue is decoded now (a few milliseconds): a file that yields no sound is
  // refused here, and the first Play() only has to start the source.
  for (ALuint buffer : stream->buffers)
    if (!stream->QueueNext(buffer)) return false;
  stream->thread = std::thread([stream] { stream->Feed(); });
  m_output = std::move(output);
  return true;
}

void TMusicPlayer::Fail() {
  if (!m_open) return;
  const bool wasPlaying = m_wantPlaying;
  Close();
  emit failed();
  if (wasPlaying) emit playFinished(false);
}

bool TMusicPlayer::IsOpen() const { return m_open; }

bool TMusicPlayer::IsPlaying() const { return m_open && m_wantPlaying; }

qint64 TMusicPlayer::Position() const {
  if (!m_open || !m_output) return 0;
  std::lock_guard lock(m_stream->mutex);
  return m_stream->PositionMs();
}

qint64 TMusicPlayer::Duration() const {
  if (!m_open) return 0;
  const SF_INFO& info = m_stream->info;
  if (info.frames <= 0 || info.frames == SF_COUNT_MAX) return 0;
  return info.frames * 1000 / info.samplerate;
}

int TMusicPlayer::Loops() const {
  if (!m_open) return 0;
  std::lock_guard lock(m_stream->mutex);
  return m_stream->loops;
}

void TMusicPlayer::Play() {
  if (!m_open || m_wantPlaying) return;
  m_wantPlaying = true;
  StartPlaying();
}

void TMusicPlayer::StartPlaying() {
  if (!m_output) return;  // starts when the output comes
  {
    std::lock_guard lock(m_stream->mutex);
    if (m_stream->failed) return;  // its report is on the way
    m_stream->playing = true;
    // The queue is full (Start() filled it, Stop() left it so): the source starts at once.
    if (!m_stream->Service()) {
      m_stream->failed = true;
      m_stream->playing = false;
      m_stream->onFail();
      return;
    }
  }
  m_stream->wake.notify_all();
}

void TMusicPlayer::Stop() {
  if (!m_open || !m_wantPlaying) return;
  m_wantPlaying = false;
  if (!m_output) return;
  std::lock_guard lock(m_stream->mutex);
  m_stream->playing = false;
  // Pause, not stop: the next Play() goes on from this very sample.
  alSourcePause(m_stream->source);
}
