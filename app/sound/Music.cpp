// The background track: opened and steered on the UI thread, decoded by a feeder thread into
// the output's music channel.
#include <QFile>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Module.h"
#include "MusicChannel.h"
#include "PlayerData.h"
#include "Sound.h"

namespace vexa_audio {

namespace {

// The music streams, so its size never reaches memory; past this it is not taken for a track
// (an hour at 320 kbit/s is 144 MB), and a huge file cannot keep the decoder's opening scan busy.
constexpr qint64 kMaxMusicBytes = 256LL << 20;
// The feeder decodes this many output frames at a time (46 ms), and looks at the channel every
// kFeedPeriod while the music plays.
constexpr std::size_t kPieceFrames = 2048;
constexpr auto kFeedPeriod = std::chrono::milliseconds(20);
constexpr std::size_t kPrefillFrames = 16384;

// The tests' hold on music reads. Never freed: a feeder left waiting here by a test that ended
// may still be inside it while the process exits.
struct ReadGate {
  std::mutex mutex;
  std::condition_variable released;
  bool held = false;

  static ReadGate& Get() {
    static auto* const gate = new ReadGate;
    return *gate;
  }
  void Pass() {
    std::unique_lock lock(mutex);
    released.wait(lock, [this] { return !held; });
  }
};
std::atomic<bool> readsHeld{false};

// The music file as the decoder reads it: a handle of its own, read at offsets with the system's
// plain calls and no Qt object, so that a feeder left behind in a read that never returns touches
// nothing that ends with the program.
class TrackFile final : public ByteSource {
 public:
  // Opened the way every file from the player's side is (by handle, judged by what was opened;
  // a link to the player's music is followed); null when it is not one to play.
  static std::unique_ptr<TrackFile> Open(const QString& fileName) {
    const player_files::TOpened opened = player_files::Open(fileName, kMaxMusicBytes);
    if (opened.check != player_files::TCheck::Regular || opened.size <= 0) return nullptr;
    std::unique_ptr<TrackFile> file(new TrackFile);
    file->m_size = opened.size;
#ifdef _WIN32
    // The file was opened through the wide calls (the path may hold Chinese characters); its
    // handle is taken over as one of our own.
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(opened.file->handle()));
    HANDLE own = INVALID_HANDLE_VALUE;
    if (handle == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
      return nullptr;
    file->m_handle = own;
#else
    file->m_fd = ::fcntl(opened.file->handle(), F_DUPFD_CLOEXEC, 0);
    if (file->m_fd < 0) return nullptr;
#endif
    return file;
  }

  ~TrackFile() override {
#ifdef _WIN32
    if (m_handle != INVALID_HANDLE_VALUE) ::CloseHandle(m_handle);
#else
    if (m_fd >= 0) ::close(m_fd);
#endif
  }
  TrackFile(const TrackFile&) = delete;
  TrackFile& operator=(const TrackFile&) = delete;

  std::int64_t Size() const override { return m_size; }

  std::int64_t ReadAt(void* into, std::int64_t count, std::int64_t offset) override {
    if (readsHeld) ReadGate::Get().Pass();
    if (count <= 0 || offset < 0) return 0;
#ifdef _WIN32
    // At the offset given, whatever the handle's own position (which this read moves).
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    const auto ask = static_cast<DWORD>(std::min<std::int64_t>(count, 1 << 30));
    if (!::ReadFile(m_handle, into, ask, &got, &at)) return 0;
    return got;
#else
    ssize_t got;
    do {
      got = ::pread(m_fd, into, static_cast<std::size_t>(count), offset);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? got : 0;
#endif
  }

 private:
  TrackFile() = default;
  std::int64_t m_size = 0;
#ifdef _WIN32
  HANDLE m_handle = INVALID_HANDLE_VALUE;
#else
  int m_fd = -1;
#endif
};

}  // namespace

// What the player and its feeder thread share. The feeder holds it to its end, so a player that
// goes away (the program ending, a new track) never waits for a read in progress: it tells the
// feeder to stop and lets go.
struct Feed {
  std::unique_ptr<TrackDecoder> decoder;  // the feeder's alone once it runs
  std::shared_ptr<MusicChannel> channel;

  std::mutex mutex;  // the flags below; never held across a read
  std::condition_variable wake;
  bool quit = false;
  bool nudged = false;
  std::function<void()> onFail;  // called by the feeder with the mutex held; only posts

  // Decodes the next piece into the channel; false when the track yields nothing any more.
  bool Fill() {
    std::vector<std::int16_t> frames;
    std::vector<TrackDecoder::Piece> pieces;
    frames.reserve(kPieceFrames * kOutputChannels);
    if (!decoder->Read(kPieceFrames, frames, pieces)) return false;
    channel->Push(frames, pieces);
    return true;
  }

  static void Run(const std::shared_ptr<Feed>& feed) {
    for (;;) {
      {
        std::unique_lock lock(feed->mutex);
        if (feed->quit) return;
        if (feed->channel->Space() < kPieceFrames) {
          // Full: while the music plays the mixer makes room; while it is stopped nothing does,
          // and the feeder sleeps until told.
          if (feed->channel->playing)
            feed->wake.wait_for(lock, kFeedPeriod, [&feed] { return feed->quit || feed->nudged; });
          else
            feed->wake.wait(lock, [&feed] { return feed->quit || feed->nudged; });
          feed->nudged = false;
          continue;
        }
      }
      if (!feed->Fill()) {
        std::lock_guard lock(feed->mutex);
        if (feed->onFail) feed->onFail();
        return;
      }
    }
  }
};

}  // namespace vexa_audio

using vexa_audio::Feed;
using vexa_audio::TheOutput;

TMusicPlayer::TMusicPlayer(QObject* parent) : QObject(parent) {
  // A report that arrives after the track was replaced is dropped.
  connect(
      this, &TMusicPlayer::streamFailed, this,
      [this](quint64 generation) {
        if (generation == m_generation) Fail();
      },
      Qt::QueuedConnection);
  connect(&TAudioOutput::Instance(), &TAudioOutput::restored, this, &TMusicPlayer::Restart);
}

TMusicPlayer::~TMusicPlayer() { Close(); }

void TMusicPlayer::Close() {
  QObject::disconnect(m_waitForOutput);
  m_open = false;
  m_wantPlaying = false;
  if (!m_feed) return;
  TheOutput().SetMusic(nullptr);
  {
    std::lock_guard lock(m_feed->mutex);
    m_feed->quit = true;
    m_feed->onFail = nullptr;
  }
  m_feed->wake.notify_all();
  m_feed.reset();  // the feeder ends by itself, reading or not
}

bool TMusicPlayer::Open(const QString& fileName) {
  Close();
  m_fileName = fileName;

  TAudioOutput& output = TAudioOutput::Instance();
  output.Open();
  const TAudioOutput::State state = TAudioOutput::CurrentState();
  if (state == TAudioOutput::State::Absent) return false;

  vexa_audio::Backend* backend = vexa_audio::LoadBackend();
  if (backend == nullptr) return false;
  auto file = vexa_audio::TrackFile::Open(fileName);
  if (!file) return false;
  auto feed = std::make_shared<Feed>();
  feed->decoder = backend->OpenTrack(std::move(file));
  if (!feed->decoder) return false;
  feed->channel = std::make_shared<vexa_audio::MusicChannel>(feed->decoder->TrackRate());
  m_duration = feed->decoder->TrackFrames() * 1000 / feed->decoder->TrackRate();
  // The first pieces now (0.37 s, a few milliseconds): a file that yields no sound is refused
  // here, and the first Play() has a reserve at once, before the feeder has run at all.
  for (std::size_t queued = 0; queued < vexa_audio::kPrefillFrames; queued += vexa_audio::kPieceFrames)
    if (!feed->Fill()) return false;

  // The feeder reports a failure through the event loop; Close() takes the report back first.
  const quint64 generation = ++m_generation;
  feed->onFail = [this, generation] { emit streamFailed(generation, QPrivateSignal()); };
  try {
    std::thread(&Feed::Run, feed).detach();
  } catch (const std::system_error&) {
    return false;
  }
  m_feed = std::move(feed);
  m_open = true;
  TheOutput().SetMusic(m_feed->channel);
  if (state == TAudioOutput::State::Opening) {
    // An output that never comes is this track's failure.
    m_waitForOutput = connect(&output, &TAudioOutput::settled, this, [this](bool ready) {
      QObject::disconnect(m_waitForOutput);
      if (!ready) Fail();
    });
  }
  return true;
}

void TMusicPlayer::Restart() {
  if (!m_open) return;
  const bool wasPlaying = m_wantPlaying;
  if (!Open(m_fileName)) {
    // Gone or spoilt meanwhile: reported as any later failure is.
    emit failed();
    if (wasPlaying) emit playFinished(false);
    return;
  }
  if (wasPlaying) Play();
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

qint64 TMusicPlayer::Position() const { return m_open ? m_feed->channel->PositionMs() : 0; }

qint64 TMusicPlayer::Duration() const { return m_open ? m_duration : 0; }

int TMusicPlayer::Loops() const { return m_open ? m_feed->channel->Loops() : 0; }

void TMusicPlayer::Play() {
  if (!m_open || m_wantPlaying) return;
  m_wantPlaying = true;
  m_feed->channel->playing = true;
  {
    std::lock_guard lock(m_feed->mutex);
    m_feed->nudged = true;
  }
  m_feed->wake.notify_all();
}

void TMusicPlayer::Stop() {
  if (!m_open || !m_wantPlaying) return;
  m_wantPlaying = false;
  // The mixer stops taking from the channel: the next Play() goes on from this very frame.
  m_feed->channel->playing = false;
}

void VexaHoldMusicReads(bool hold) {
  vexa_audio::ReadGate& gate = vexa_audio::ReadGate::Get();
  {
    std::lock_guard lock(gate.mutex);
    gate.held = hold;
    vexa_audio::readsHeld = hold;
  }
  gate.released.notify_all();
}
