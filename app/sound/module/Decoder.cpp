// libsndfile behind the two ways the sound is read: an effect from memory, the music from a file,
// both turned into the output's one format (16-bit stereo at kOutputRate).
#include "Decoder.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace vexa_audio {

namespace {

// Longer than any effect: bounds the memory of a decoded one.
constexpr sf_count_t kMaxEffectSeconds = 30;
constexpr sf_count_t kBlockFrames = 1024;

bool UsableFormat(const SF_INFO& info) {
  return info.samplerate >= 1000 && info.samplerate <= 384000 && (info.channels == 1 || info.channels == 2);
}

// libsndfile reading from a byte array (the effects live in Qt resources, not in files).
struct MemoryFile {
  const char* bytes;
  sf_count_t size;
  sf_count_t pos;
};

sf_count_t MemLength(void* user) { return static_cast<MemoryFile*>(user)->size; }

sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size : 0;
  const sf_count_t to = base + offset;
  if (to < 0 || to > f->size) return -1;
  f->pos = to;
  return to;
}

sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t n = std::clamp<sf_count_t>(count, 0, f->size - f->pos);
  std::memcpy(ptr, f->bytes + f->pos, static_cast<std::size_t>(n));
  f->pos += n;
  return n;
}

sf_count_t NoWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

// Mono frames become stereo ones; stereo ones are copied.
void AppendStereo(const std::int16_t* in, sf_count_t frames, int channels, std::vector<std::int16_t>& out) {
  for (sf_count_t i = 0; i < frames; ++i) {
    const std::int16_t left = in[i * channels];
    out.push_back(left);
    out.push_back(channels == 2 ? in[i * channels + 1] : left);
  }
}

}  // namespace

std::shared_ptr<const Pcm> DecodeEffect(const char* bytes, std::size_t size) {
  MemoryFile memory{bytes, static_cast<sf_count_t>(size), 0};
  SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, NoWrite, MemTell};
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &memory);
  if (sf == nullptr) return nullptr;
  std::vector<std::int16_t> track;  // stereo at the file's rate
  if (UsableFormat(info)) {
    std::array<std::int16_t, kBlockFrames * 2> block{};
    const sf_count_t maxFrames = kMaxEffectSeconds * info.samplerate;
    sf_count_t frames = 0;
    for (sf_count_t got; frames < maxFrames && (got = sf_readf_short(sf, block.data(), kBlockFrames)) > 0;
         frames += got)
      AppendStereo(block.data(), got, info.channels, track);
  }
  sf_close(sf);
  if (track.empty()) return nullptr;
  auto pcm = std::make_shared<Pcm>();
  if (info.samplerate == kOutputRate) {
    pcm->samples = std::move(track);
    return pcm;
  }
  // Straight-line steps between the file's frames: the effects are short clicks and chimes at
  // 11, 16, 22 and 44 kHz, where this is not heard against a better filter.
  const std::size_t inFrames = track.size() / 2;
  const double step = static_cast<double>(info.samplerate) / kOutputRate;
  const auto outFrames = static_cast<std::size_t>(static_cast<double>(inFrames) / step);
  pcm->samples.resize(outFrames * 2);
  for (std::size_t i = 0; i < outFrames; ++i) {
    const double at = static_cast<double>(i) * step;
    const auto j = static_cast<std::size_t>(at);
    const double t = at - static_cast<double>(j);
    const std::size_t k = std::min(j + 1, inFrames - 1);
    for (std::size_t c = 0; c < 2; ++c)
      pcm->samples[i * 2 + c] = static_cast<std::int16_t>(track[j * 2 + c] + (track[k * 2 + c] - track[j * 2 + c]) * t);
  }
  return pcm;
}

// The music's file through the player's reader, at the decoder's own position.
struct SndTrackDecoder::Io {
  std::unique_ptr<ByteSource> source;
  sf_count_t pos = 0;
  sf_count_t size = 0;

  static sf_count_t Length(void* user) { return static_cast<Io*>(user)->size; }
  static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    auto* io = static_cast<Io*>(user);
    const sf_count_t base = whence == SEEK_CUR ? io->pos : whence == SEEK_END ? io->size : 0;
    const sf_count_t to = base + offset;
    if (to < 0) return -1;
    io->pos = to;
    return to;
  }
  static sf_count_t Read(void* ptr, sf_count_t count, void* user) {
    auto* io = static_cast<Io*>(user);
    const std::int64_t got = io->source->ReadAt(ptr, std::max<sf_count_t>(count, 0), io->pos);
    if (got <= 0) return 0;
    io->pos += got;
    return got;
  }
  static sf_count_t Tell(void* user) { return static_cast<Io*>(user)->pos; }
};

std::unique_ptr<TrackDecoder> OpenTrack(std::unique_ptr<ByteSource> source) {
  std::unique_ptr<SndTrackDecoder> decoder(new SndTrackDecoder);
  decoder->m_io = std::make_unique<SndTrackDecoder::Io>();
  decoder->m_io->size = source->Size();
  decoder->m_io->source = std::move(source);
  SF_VIRTUAL_IO io{SndTrackDecoder::Io::Length, SndTrackDecoder::Io::Seek, SndTrackDecoder::Io::Read, NoWrite,
                   SndTrackDecoder::Io::Tell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, decoder->m_io.get());
  if (file == nullptr) return nullptr;
  decoder->m_file = file;
  if (!UsableFormat(info)) return nullptr;
  decoder->m_rate = info.samplerate;
  decoder->m_channels = info.channels;
  decoder->m_frames = info.frames > 0 && info.frames != SF_COUNT_MAX ? info.frames : 0;
  return decoder;
}

SndTrackDecoder::~SndTrackDecoder() {
  if (m_file != nullptr) sf_close(static_cast<SNDFILE*>(m_file));
}

bool SndTrackDecoder::ReadTrack() {
  auto* file = static_cast<SNDFILE*>(m_file);
  std::array<std::int16_t, kBlockFrames * 2> block{};
  m_block.clear();
  m_blockPos = 0;
  sf_count_t got = sf_readf_short(file, block.data(), kBlockFrames);
  if (got <= 0) {
    // The end of the track (or of what can be read of it): again from the top, unless a whole
    // pass yielded nothing, which would spin here for good.
    if (m_readPos == 0) return false;
    if (sf_seek(file, 0, SEEK_SET) < 0) return false;
    m_readPos = 0;
    m_loopStartPending = true;
    got = sf_readf_short(file, block.data(), kBlockFrames);
    if (got <= 0) return false;
  }
  m_blockStart = m_readPos;
  m_readPos += got;
  AppendStereo(block.data(), got, m_channels, m_block);
  return true;
}

bool SndTrackDecoder::Read(std::size_t frames, std::vector<std::int16_t>& out, std::vector<Piece>& pieces) {
  auto next = [&](std::int64_t& trackFrame, bool& loopStart) {
    if (m_blockPos * 2 >= m_block.size()) {
      const bool firstPass = !m_started;
      if (!ReadTrack()) return false;
      m_started = true;
      loopStart = m_loopStartPending && !firstPass;
      m_loopStartPending = false;
    } else {
      loopStart = false;
    }
    trackFrame = m_blockStart + static_cast<std::int64_t>(m_blockPos);
    return true;
  };
  if (!m_started) {
    bool unused = false;
    std::int64_t frame = 0;
    if (!next(frame, unused)) return false;
    std::copy_n(&m_block[0], 2, m_prev);
    ++m_blockPos;
    m_prevFrame = frame;
  }
  // The frame the resampler stands on: the first output frame of this call comes from it.
  pieces.push_back({0, m_prevFrame, false});
  const double step = static_cast<double>(m_rate) / kOutputRate;
  for (std::size_t i = 0; i < frames; ++i) {
    std::int64_t curFrame = 0;
    bool curStartsLoop = false;
    if (!next(curFrame, curStartsLoop)) return false;
    const std::int16_t* cur = &m_block[m_blockPos * 2];
    for (int c = 0; c < kOutputChannels; ++c)
      out.push_back(static_cast<std::int16_t>(m_prev[c] + (cur[c] - m_prev[c]) * m_phase));
    m_phase += step;
    while (m_phase >= 1) {
      m_phase -= 1;
      std::copy_n(cur, 2, m_prev);
      ++m_blockPos;
      m_prevFrame = curFrame;
      if (curStartsLoop) pieces.push_back({i + 1, curFrame, true});
      if (m_phase < 1) break;
      if (!next(curFrame, curStartsLoop)) return false;
      cur = &m_block[m_blockPos * 2];
    }
  }
  return true;
}

}  // namespace vexa_audio
