// The output on Windows: a shared-mode WASAPI stream on the default device, written by the
// mixer from a thread of its own whenever the device has room. Windows converts our 16-bit
// stereo at kOutputRate to the device's own format (AUTOCONVERTPCM), so any device takes it.
#define NOMINMAX
#include <windows.h>

#include <audioclient.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "OutputBase.h"

namespace vexa_audio {

namespace {

// What is kept queued at the device: the delay between a mix and its sound, and the reserve
// against a mixing thread the system schedules late.
constexpr int kTargetMs = 30;
// The thread looks at the device at least this often, whether or not the device signals.
constexpr DWORD kPollMs = 10;
// REFERENCE_TIME counts 100 ns.
constexpr REFERENCE_TIME kPerMs = 10000;

template <typename T>
void Release(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

class WasapiOutput final : public OutputBase {
 public:
  void Start(int boundMs) override;
  void Shutdown() override;

 private:
  // The output's thread: plays on the default device until it is lost, then tries again every
  // kRetryMs, until the output is closed.
  void Run();
  // One device, from its opening to its loss or the close.
  void PlayOnce();
  // Sleeps for `ms` or until the close: false at the close.
  bool Pause(DWORD ms) const { return ::WaitForSingleObject(m_wake, ms) == WAIT_TIMEOUT && !m_quit; }

  std::atomic<bool> m_quit{false};
  HANDLE m_wake = nullptr;  // set by the close; never closed, since the thread may still wait on it
};

void WasapiOutput::Start(int boundMs) {
  if (!BeginStart(boundMs)) return;
  m_wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (m_wake == nullptr) {
    MarkBroken();
    return;
  }
  try {
    // Never joined: a device that does not answer must not hold the program's end.
    std::thread([this] { Run(); }).detach();
  } catch (const std::system_error&) {
    MarkBroken();
  }
}

void WasapiOutput::Shutdown() {
  if (!BeginShutdown() || m_wake == nullptr) return;
  m_quit = true;
  ::SetEvent(m_wake);
}

void WasapiOutput::Run() {
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  while (!m_quit) {
    PlayOnce();
    if (m_quit) break;
    // Lost, or never there (no device, the audio service stopped): told once, tried again.
    if (MarkLost()) Tell();
    if (!Pause(kRetryMs)) break;
  }
  if (SUCCEEDED(com)) ::CoUninitialize();
}

void WasapiOutput::PlayOnce() {
  IMMDeviceEnumerator* devices = nullptr;
  IMMDevice* device = nullptr;
  IAudioClient* client = nullptr;
  IAudioRenderClient* render = nullptr;
  HANDLE ready = nullptr;
  auto end = [&] {
    if (client != nullptr) client->Stop();
    Release(render);
    Release(client);
    Release(device);
    Release(devices);
    if (ready != nullptr) ::CloseHandle(ready);
  };

  if (FAILED(::CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void**>(&devices))) ||
      FAILED(devices->GetDefaultAudioEndpoint(eRender, eConsole, &device)) ||
      FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client)))) {
    end();
    return;
  }
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = kOutputChannels;
  format.nSamplesPerSec = kOutputRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  const DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                      AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY | AUDCLNT_STREAMFLAGS_NOPERSIST;
  ready = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  UINT32 bufferFrames = 0;
  if (ready == nullptr ||
      FAILED(client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, kTargetMs * kPerMs, 0, &format, nullptr)) ||
      FAILED(client->SetEventHandle(ready)) || FAILED(client->GetBufferSize(&bufferFrames)) ||
      FAILED(client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render)))) {
    end();
    return;
  }
  // Whatever the device's own buffer, no more than the target is queued ahead of the mix.
  const auto target = std::min<UINT32>(bufferFrames, static_cast<UINT32>(kOutputRate * kTargetMs / 1000));
  // Fills the room up to the target with the mix; false once the device is gone.
  auto fill = [&] {
    UINT32 queued = 0;
    if (FAILED(client->GetCurrentPadding(&queued))) return false;
    if (queued >= target) return true;
    const UINT32 frames = target - queued;
    BYTE* data = nullptr;
    if (FAILED(render->GetBuffer(frames, &data))) return false;
    Mix(reinterpret_cast<std::int16_t*>(data), frames);
    return SUCCEEDED(render->ReleaseBuffer(frames, 0));
  };
  if (!fill() || FAILED(client->Start())) {
    end();
    return;
  }
  MarkReady();
  const HANDLE waits[] = {m_wake, ready};
  while (!m_quit) {
    ::WaitForMultipleObjects(2, waits, FALSE, kPollMs);
    if (m_quit || !fill()) break;
  }
  end();
}

}  // namespace

Output& PlatformOutput() {
  static auto* const output = new WasapiOutput;  // never freed: see Backend::TheOutput
  return *output;
}

}  // namespace vexa_audio
