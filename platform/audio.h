// Stand-in for the sound output of the audio kits: one mixer for every
// player of the stream, cue and movie kits into four speakers (front left,
// front right, rear left, rear right) at 48 kHz.
//
// Output goes to one of three sinks:
//  - the audio device through SDL2's audio subsystem, paced in real time by
//    the device. When no device can be opened, SDL's "dummy" driver takes its
//    place (same real-time pacing) and a single line on standard error says
//    that sound is off;
//  - a capture sink (tests): a 16-bit four-channel WAV file that grows only
//    when samples are rendered, so what it holds depends on nothing but the
//    calls made;
//  - as a last resort, a sink that drops samples at the real-time rate.
// The mixing runs on the kit's server thread (a device sink with the thread
// started) or inside ADXM_ExecMain. All kit state is guarded by one mutex.
#pragma once
#include <cstdint>
#include <mutex>

namespace platform {
namespace audio {

enum : int { kRate = 48000, kSpeakers = 4 };

// The lock of every kit object the mixer reads.
std::recursive_mutex& kit_mutex();

// Linear gain of a level in 0.1 dB; `silent` and below give 0.
float level_gain(int level, int silent = -960);

// A sound source the mixer pulls. All fields are guarded by kit_mutex().
class Voice {
 public:
  Voice() = default;
  virtual ~Voice();
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;

  // Writes up to `frames` interleaved frames of channels() samples; returns
  // the frames written, 0 when none are ready yet (the mixer plays silence),
  // or -1 at the end of the sound.
  virtual int produce(int16_t* dst, int frames) = 0;
  // Called by the mixer once the last frame has been played.
  virtual void on_end() {}

  // Starts or stops taking part in the mix (resets the resampler on start).
  void set_active(bool on);
  bool active() const { return active_; }

  int channels = 1;
  double rate = kRate;  // source rate
  double pitch = 1.0;   // extra rate factor
  bool paused = false;
  float gain[2][kSpeakers] = {};  // per source channel and speaker
  uint64_t played = 0;            // source frames played since activation

 private:
  friend void mix(float* out, int frames);
  bool active_ = false;
  bool registered_ = false;
  bool ended_ = false;
  enum { kFrames = 64 };
  int16_t buf_[kFrames][2] = {};
  int len_ = 0;  // frames in buf_
  int idx_ = 0;  // frame at the read position
  double frac_ = 0;
};

// Adds the interleaved four-speaker mix of the active voices to `out`
// (frames × 4 floats, full scale 32768). Caller holds kit_mutex().
void mix(float* out, int frames);

// Work run at each server step, before mixing (the movie decoder). Caller
// holds kit_mutex() when calling the hook.
using ServiceFn = void (*)();
void add_service(ServiceFn fn);
void remove_service(ServiceFn fn);

// Output frames rendered since the output was opened.
uint64_t rendered_frames();

// Sink selection, before open_output: a WAV path makes the capture sink;
// frames_per_exec is what each exec_main call renders there (0: nothing, so
// only capture_render renders). Null path: the device sink again.
void use_capture(const char* wav_path, int frames_per_exec);
bool capture_selected();

bool open_output();
void close_output();
bool output_open();
// True when the output plays nothing a person hears (dummy or dropping sink).
bool output_silent();

// Server thread (device sinks only; a capture sink never starts one).
bool start_server_thread();
void stop_server_thread();
bool server_thread_running();
// One server step from the main thread: without a server thread, runs the
// services and tops up the device, or renders frames_per_exec capture frames.
void exec_main();

// Capture sink: renders exactly `frames` frames (services run first) and
// appends them to the WAV file, whose header is kept current. Returns the
// frames written, -1 without a capture sink.
int capture_render(int frames);

}  // namespace audio
}  // namespace platform
