// Stand-in for the sound output of the audio kits (see audio.h).
#include "platform/audio.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace platform {
namespace audio {

namespace {

enum class Sink { kNone, kDevice, kCapture, kDrop };

struct Output {
  std::vector<Voice*> voices;
  std::vector<ServiceFn> services;
  Sink sink = Sink::kNone;
  std::string capture_path;
  bool capture_wanted = false;
  int frames_per_exec = 0;
  FILE* wav = nullptr;
  uint64_t wav_frames = 0;
  SDL_AudioDeviceID dev = 0;
  bool sdl_up = false;
  bool silent = false;
  bool told_off = false;
  uint64_t rendered = 0;
  uint64_t drop_start_us = 0;  // platform::clock_peek_us
  std::thread server;
  std::atomic<bool> server_run{false};
  std::vector<float> fbuf;
  std::vector<int16_t> sbuf;
};

Output& out() {
  static Output o;
  return o;
}

constexpr int kChunk = 256;          // frames mixed per step of the loop
constexpr int kDeviceAhead = 3072;   // frames kept queued at the device (64 ms)
constexpr int kDeviceBuffer = 1024;  // device buffer in frames

void put16(FILE* f, uint32_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  fwrite(b, 1, 2, f);
}
void put32(FILE* f, uint32_t v) {
  put16(f, v & 0xFFFF);
  put16(f, v >> 16);
}

// WAVE_FORMAT_EXTENSIBLE, 16-bit PCM, four channels FL FR BL BR.
void write_wav_header(FILE* f, uint64_t frames) {
  uint32_t data = uint32_t(frames * kSpeakers * 2);
  fseek(f, 0, SEEK_SET);
  fwrite("RIFF", 1, 4, f);
  put32(f, 4 + 8 + 40 + 8 + data);
  fwrite("WAVE", 1, 4, f);
  fwrite("fmt ", 1, 4, f);
  put32(f, 40);
  put16(f, 0xFFFE);
  put16(f, kSpeakers);
  put32(f, kRate);
  put32(f, kRate * kSpeakers * 2);
  put16(f, kSpeakers * 2);
  put16(f, 16);
  put16(f, 22);
  put16(f, 16);
  put32(f, 0x33);
  // KSDATAFORMAT_SUBTYPE_PCM
  static const uint8_t guid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  fwrite(guid, 1, 16, f);
  fwrite("data", 1, 4, f);
  put32(f, data);
}

void run_services() {
  Output& o = out();
  // A service may remove itself; iterate over a copy.
  std::vector<ServiceFn> fns = o.services;
  for (ServiceFn fn : fns) fn();
}

// Mixes `frames` frames into o.sbuf as 16-bit samples.
void render(int frames) {
  Output& o = out();
  o.fbuf.assign(size_t(frames) * kSpeakers, 0.0f);
  mix(o.fbuf.data(), frames);
  o.sbuf.resize(o.fbuf.size());
  for (size_t i = 0; i < o.fbuf.size(); ++i) {
    float v = std::nearbyint(o.fbuf[i]);
    o.sbuf[i] = int16_t(std::max(-32768.0f, std::min(32767.0f, v)));
  }
  o.rendered += uint64_t(frames);
}

// Tops up the device queue, or drops the frames due since the start.
void top_up() {
  Output& o = out();
  if (o.sink == Sink::kDevice) {
    const uint32_t frame_bytes = kSpeakers * 2;
    while (SDL_GetQueuedAudioSize(o.dev) / frame_bytes < uint32_t(kDeviceAhead)) {
      run_services();
      render(kChunk);
      SDL_QueueAudio(o.dev, o.sbuf.data(), uint32_t(o.sbuf.size() * 2));
    }
  } else if (o.sink == Sink::kDrop) {
    const uint64_t us = platform::clock_peek_us() - o.drop_start_us;
    uint64_t due = us * kRate / 1000000 + kDeviceAhead;
    while (o.rendered + kChunk <= due) {
      run_services();
      render(kChunk);
    }
  }
}

void server_loop() {
  Output& o = out();
  while (o.server_run.load()) {
    {
      std::lock_guard<std::recursive_mutex> lk(kit_mutex());
      top_up();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool open_device(const char* driver) {
  Output& o = out();
  // Even a failed start may have set parts of SDL up: shut_sdl undoes them.
  o.sdl_up = true;
  // The audio part alone: the full subsystem start would also open a D-Bus
  // link that nothing here needs.
  if (SDL_AudioInit(driver) != 0) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = kSpeakers;
  want.samples = kDeviceBuffer;
  // Without allowed changes SDL converts to whatever the device takes.
  o.dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (o.dev == 0) return false;
  const char* cur = SDL_GetCurrentAudioDriver();
  o.silent = cur && std::strcmp(cur, "dummy") == 0;
  SDL_PauseAudioDevice(o.dev, 0);
  return true;
}

void shut_sdl() {
  Output& o = out();
  if (o.dev) SDL_CloseAudioDevice(o.dev);
  o.dev = 0;
  if (o.sdl_up) {
    SDL_AudioQuit();
    // Only audio uses SDL here; quitting it all also ends its D-Bus link.
    SDL_Quit();
  }
  o.sdl_up = false;
}

void open_drop(Output* o) {
  o->sink = Sink::kDrop;
  o->drop_start_us = platform::clock_peek_us();
}

void tell_sound_off(const char* why) {
  Output& o = out();
  if (o.told_off) return;
  o.told_off = true;
  std::fprintf(stderr, "sound: no audio device (%s); sound is off\n", why && *why ? why : "none");
}

}  // namespace

std::recursive_mutex& kit_mutex() {
  static std::recursive_mutex m;
  return m;
}

float level_gain(int level, int silent) {
  if (level <= silent) return 0.0f;
  if (level >= 0) return 1.0f;
  return float(std::pow(10.0, double(level) / 200.0));
}

Voice::~Voice() {
  std::lock_guard<std::recursive_mutex> lk(kit_mutex());
  if (registered_) {
    auto& v = out().voices;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
}

void Voice::set_active(bool on) {
  std::lock_guard<std::recursive_mutex> lk(kit_mutex());
  if (on) {
    if (!registered_) {
      out().voices.push_back(this);
      registered_ = true;
    }
    len_ = idx_ = 0;
    frac_ = 0;
    ended_ = false;
    played = 0;
  }
  active_ = on;
}

void mix(float* dst, int frames) {
  for (Voice* v : out().voices) {
    if (!v->active_ || v->paused) continue;
    const int nch = v->channels == 2 ? 2 : 1;
    const double step = v->rate * v->pitch / double(kRate);
    float g[2][kSpeakers];
    std::memcpy(g, v->gain, sizeof g);
    if (nch == 1) std::fill(g[1], g[1] + kSpeakers, 0.0f);
    bool silent = true;
    for (auto& row : g)
      for (float x : row) silent = silent && x == 0.0f;
    float* o = dst;
    int i = 0;
    for (; i < frames; ++i, o += kSpeakers) {
      // Keep two frames ahead of the read position for interpolation.
      while (v->idx_ + 1 >= v->len_ && !v->ended_) {
        int keep = v->len_ > 0 ? std::min(v->len_ - v->idx_, 2) : 0;
        if (keep > 0) std::memmove(v->buf_, v->buf_[v->len_ - keep], sizeof(v->buf_[0]) * size_t(keep));
        v->idx_ -= v->len_ - keep;
        if (v->idx_ < 0) v->idx_ = 0;
        v->len_ = keep;
        int16_t tmp[Voice::kFrames * 2];
        int got = v->produce(tmp, Voice::kFrames - keep);
        if (got < 0) {
          v->ended_ = true;
          break;
        }
        if (got == 0) break;
        for (int k = 0; k < got; ++k) {
          v->buf_[keep + k][0] = tmp[k * nch];
          v->buf_[keep + k][1] = tmp[k * nch + nch - 1];
        }
        v->len_ = keep + got;
      }
      if (v->idx_ >= v->len_) {
        if (v->ended_) break;
        continue;  // starved: silence until the source has data
      }
      if (v->idx_ + 1 >= v->len_) {
        if (v->ended_) {
          // The last frame plays as it is.
          float a = v->buf_[v->idx_][0], b = v->buf_[v->idx_][1];
          if (!silent)
            for (int s = 0; s < kSpeakers; ++s) o[s] += a * g[0][s] + b * g[1][s];
          v->idx_++;
          v->played++;
          continue;
        }
        continue;
      }
      float f = float(v->frac_);
      const int16_t* p0 = v->buf_[v->idx_];
      const int16_t* p1 = v->buf_[v->idx_ + 1];
      float a = p0[0] + (p1[0] - p0[0]) * f;
      float b = p0[1] + (p1[1] - p0[1]) * f;
      if (!silent)
        for (int s = 0; s < kSpeakers; ++s) o[s] += a * g[0][s] + b * g[1][s];
      v->frac_ += step;
      int adv = int(v->frac_);
      if (adv) {
        v->frac_ -= adv;
        v->idx_ += adv;
        v->played += uint64_t(adv);
      }
    }
    if (v->ended_ && v->idx_ >= v->len_) {
      v->active_ = false;
      v->on_end();
    }
  }
}

void add_service(ServiceFn fn) {
  std::lock_guard<std::recursive_mutex> lk(kit_mutex());
  auto& s = out().services;
  if (std::find(s.begin(), s.end(), fn) == s.end()) s.push_back(fn);
}

void remove_service(ServiceFn fn) {
  std::lock_guard<std::recursive_mutex> lk(kit_mutex());
  auto& s = out().services;
  s.erase(std::remove(s.begin(), s.end(), fn), s.end());
}

uint64_t rendered_frames() {
  std::lock_guard<std::recursive_mutex> lk(kit_mutex());
  return out().rendered;
}

void use_capture(const char* wav_path, int frames_per_exec) {
  std::lock_guard<std::recursive_mutex> lk(kit_mutex());
  Output& o = out();
  o.capture_wanted = wav_path != nullptr;
  o.capture_path = wav_path ? wav_path : "";
  o.frames_per_exec = std::max(0, frames_per_exec);
}

bool capture_selected() {
  std::lock_guard<std::recursive_mutex> lk(kit_mutex());
  return out().capture_wanted;
}

bool open_output() {
  std::lock_guard<std::recursive_mutex> lk(kit_mutex());
  Output& o = out();
  if (o.sink != Sink::kNone) return true;
  o.rendered = 0;
  o.silent = false;
  if (o.capture_wanted) {
    o.wav = std::fopen(o.capture_path.c_str(), "w+b");
    if (!o.wav) return false;
    o.wav_frames = 0;
    write_wav_header(o.wav, 0);
    std::fflush(o.wav);
    o.sink = Sink::kCapture;
    o.silent = true;
    return true;
  }
  // Frames back to back outrun any device: the sound (and a movie, whose
  // clock is the sound's) keeps the game's time instead.
  if (platform::clock_is_back_to_back()) {
    tell_sound_off("frames run back to back");
    o.silent = true;
    open_drop(&o);
    return true;
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (open_device(nullptr)) {
    o.sink = Sink::kDevice;
    if (o.silent) tell_sound_off("dummy driver");
    return true;
  }
  std::string why = SDL_GetError();
  shut_sdl();
  tell_sound_off(why.c_str());
  o.silent = true;
  if (open_device("dummy")) {
    o.sink = Sink::kDevice;
    return true;
  }
  shut_sdl();
  open_drop(&o);
  return true;
}

void close_output() {
  stop_server_thread();
  std::lock_guard<std::recursive_mutex> lk(kit_mutex());
  Output& o = out();
  if (o.sink == Sink::kCapture && o.wav) {
    write_wav_header(o.wav, o.wav_frames);
    std::fclose(o.wav);
    o.wav = nullptr;
  }
  if (o.sink == Sink::kDevice) shut_sdl();
  o.sink = Sink::kNone;
}

bool output_open() {
  std::lock_guard<std::recursive_mutex> lk(kit_mutex());
  return out().sink != Sink::kNone;
}

bool output_silent() {
  std::lock_guard<std::recursive_mutex> lk(kit_mutex());
  return out().silent;
}

bool start_server_thread() {
  std::lock_guard<std::recursive_mutex> lk(kit_mutex());
  Output& o = out();
  if (o.server_run.load()) return true;
  if (o.sink != Sink::kDevice && o.sink != Sink::kDrop) return false;
  // An exit() from anywhere (a library's error handler among them) destroys
  // the statics: a thread still joinable then aborts the process, and one
  // still running would use the lock after it is gone. Registered after both
  // exist, the stop runs before either is destroyed.
  static const bool stop_at_exit = std::atexit(stop_server_thread) == 0;
  (void)stop_at_exit;
  o.server_run = true;
  o.server = std::thread(server_loop);
  return true;
}

void stop_server_thread() {
  Output& o = out();
  if (!o.server_run.exchange(false)) return;
  if (o.server.joinable()) o.server.join();
}

bool server_thread_running() { return out().server_run.load(); }

void exec_main() {
  std::lock_guard<std::recursive_mutex> lk(kit_mutex());
  Output& o = out();
  if (o.server_run.load()) return;
  if (o.sink == Sink::kCapture) {
    if (o.frames_per_exec > 0) capture_render(o.frames_per_exec);
  } else {
    top_up();
  }
}

int capture_render(int frames) {
  std::lock_guard<std::recursive_mutex> lk(kit_mutex());
  Output& o = out();
  if (o.sink != Sink::kCapture || !o.wav) return -1;
  int done = 0;
  while (done < frames) {
    int n = std::min(kChunk, frames - done);
    run_services();
    render(n);
    std::fseek(o.wav, 0, SEEK_END);
    std::fwrite(o.sbuf.data(), 2, o.sbuf.size(), o.wav);
    o.wav_frames += uint64_t(n);
    done += n;
  }
  write_wav_header(o.wav, o.wav_frames);
  std::fflush(o.wav);
  return done;
}

}  // namespace audio
}  // namespace platform
