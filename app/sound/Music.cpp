// The background track: opened and steered on the UI thread, decoded by a feeder thread into
// the output's music channel.
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Output.h"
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

// The music file, opened for the decoder: a descriptor of its own, or -1 when it is not one to
// play. Opened the way every file from the player's side is (by descriptor, judged by what was
// opened; a link to the player's music is followed).
int OpenTrackFile(const QString& fileName) {
  const player_files::TOpened opened = player_files::Open(fileName, kMaxMusicBytes);
  if (opened.check != player_files::TCheck::Regular || opened.size <= 0) return -1;
  return ::fcntl(opened.file->handle(), F_DUPFD_CLOEXEC, 0);
}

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
using vexa_audio::Output;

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
  Output::Get().SetMusic(nullptr);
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

  const int fd = vexa_audio::OpenTrackFile(fileName);
  if (fd < 0) return false;
  auto feed = std::make_shared<Feed>();
  feed->decoder = vexa_audio::TrackDecoder::Open(fd);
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
  Output::Get().SetMusic(m_feed->channel);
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

void VexaHoldMusicReads(bool hold) { vexa_audio::HoldMusicReads(hold); }
