// The whole game at its frame rate: the real kzr under an X server of its
// own (Xvfb, Mesa's software renderer), on the real clock, driven through
// the stand-in JVS board's script as its trace shows each screen. It plays
// the start-up, warning and maker logo, the title and the four attract
// steps, starts a free-play game, takes the first aircraft, plays the
// take-off and launch cut-scenes, flies stage 0 to its clear with the gun
// held and a missile every 20 frames (the enemies arrive by the stage's
// cuts and die by that fire), then its result window and the cloud
// connection, and flies stage 1 for a while. Once at 1280 x 720 (-hd) and
// once at 1920 x 1080.
//
// Per scene (named by the main mode, the game step and, in play, the
// director's stage lines of the trace) it prints the frames drawn a second,
// counted at the buffer swap (median, the slowest 1 % of frames, the
// slowest whole second), CPU time per frame of the game's thread and of the
// renderer's threads (llvmpipe's, from /proc), and per render pass the draw
// calls, vertices, primitives and fragments (pipeline statistics queries)
// and the render-target binds and read-backs (the game's KZR_PASS_STATS
// file, with the GL call counter bench/gl_count.c preloaded).
// Targets: every scene 60 frames a second median and no second below 55.
// Usage: bench_game [hd|full|both] [time limit in s] [play] (default both;
// "play" starts the game at the first title, without the attract).
#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/bytes.h"
#include "fixtures/process.h"
#include "fixtures/trace_driver.h"
#include "mode/adv.h"
#include "mode/mode.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTargetMedianFps = 60, kTargetWorstSecond = 55;
constexpr int kPasses = 10;
const char* const kPassName[kPasses] = {"shadow map", "water",    "screen start", "sprites bg", "3D",
                                        "particles",  "screen end", "filters",    "sprites fg", "debug"};
std::string main_mode_name(int m) {
  switch (m) {
    case MM_STARTUP: return "start-up";
    case MM_WARNING: return "warning";
    case MM_RATING: return "rating";
    case MM_ORVALOGO: return "maker logo";
    case MM_ADVERTISE: return "attract";
    case MM_TITLE: return "title";
    case MM_ENTRY: return "entry";
    case MM_GAME: return "game";
    case MM_CONNECTION: return "connection check";
    case MM_TESTMODE: return "test mode";
    case MM_ERROR: return "error";
    case MM_DEBUG: return "debug menu";
    case MM_DEMO: return "demo";
    default: return "main mode " + std::to_string(m);
  }
}
std::string attract_step_name(int step) {
  switch (step) {
    case ADV_MODE_MOVIE: return "attract movie";
    case ADV_MODE_DEMO: return "attract demo flight";
    case ADV_MODE_HOWTO: return "attract how to play";
    case ADV_MODE_RANKING: return "attract ranking";
    default: return "attract";
  }
}

std::string build_dir() {
  std::string b = KZR_BINARY;
  return b.substr(0, b.rfind('/'));
}

// ---- what the run records -------------------------------------------------

struct Frame {
  int64_t swap_ns;
  uint32_t timer;
  int64_t game_cpu_ns;
  int64_t swap_us;            // the buffer swap's own wall time
  int64_t pass[kPasses][7];  // draws binds reads vertices primitives fragments wall_us
};

struct CpuSample {
  int64_t t_ns;
  int64_t game, render, other;  // CPU ns so far: the game's thread, llvmpipe's threads, the rest
};

int64_t mono_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The process's threads' CPU time from /proc/<pid>/task/*/stat.
CpuSample sample_cpu(int pid) {
  CpuSample s{mono_ns(), 0, 0, 0};
  const double tick_ns = 1e9 / double(sysconf(_SC_CLK_TCK));
  const std::string base = "/proc/" + std::to_string(pid) + "/task";
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(base.c_str()), closedir);
  if (!d) return s;
  while (const dirent* e = readdir(d.get())) {
    if (e->d_name[0] == '.') continue;
    const std::string stat = fixtures::read_text(base + "/" + e->d_name + "/stat");
    const size_t close = stat.rfind(')');
    const size_t open = stat.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    const std::string comm = stat.substr(open + 1, close - open - 1);
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
      if (i == 14) utime = std::atoll(field.c_str());
      if (i == 15) stime = std::atoll(field.c_str());
    }
    const int64_t ns = int64_t(double(utime + stime) * tick_ns);
    if (std::atoi(e->d_name) == pid)
      s.game += ns;
    else if (comm.rfind("llvmpipe", 0) == 0)
      s.render += ns;
    else
      s.other += ns;
  }
  return s;
}

std::vector<Frame> read_frames(const std::string& path) {
  std::vector<Frame> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream l(line);
    Frame f{};
    long long t = 0, c = 0, sw = 0;
    l >> t >> f.timer >> c >> sw;
    f.swap_ns = t;
    f.game_cpu_ns = c;
    f.swap_us = sw;
    for (auto& p : f.pass)
      for (int64_t& v : p) {
        long long x = 0;
        l >> x;
        v = x;
      }
    if (l) out.push_back(f);
  }
  return out;
}

// ---- scenes from the trace ------------------------------------------------

struct Scene {
  std::string name;
  uint32_t from;  // main timer at its start
};

// Each main mode, each game step and in play the director's stage lines
// begin a scene; an attract step names the attract scene it begins.
std::vector<Scene> read_scenes(const std::string& log) {
  std::vector<Scene> out;
  std::istringstream in(log);
  std::string line;
  int stage = 0;
  while (std::getline(in, line)) {
    unsigned f = 0;
    int a = 0, b = 0;
    char word[48] = {};
    if (std::sscanf(line.c_str(), "main mode %d frame %u", &a, &f) == 2) {
      out.push_back({main_mode_name(a), f});
    } else if (std::sscanf(line.c_str(), "adv: step %d row %d", &a, &b) == 2) {
      if (!out.empty()) out.back().name = attract_step_name(a);
    } else if (std::sscanf(line.c_str(), "game step %47s stage %d id %d frame %u", word, &a, &b, &f) == 4) {
      std::string name = std::string("game ") + word;
      if (std::strcmp(word, "GAME_LOOP") == 0) name = "take-off and launch";
      out.push_back({name, f});
    } else if (std::sscanf(line.c_str(), "obs: stage name %d", &a) == 1 && line.find(" frame ") != std::string::npos) {
      std::sscanf(line.c_str() + line.rfind(" frame "), " frame %u", &f);
      if (out.empty() || out.back().name.find("flight") == std::string::npos)
        out.push_back({"stage " + std::to_string(stage) + " flight", f});
    } else if (std::sscanf(line.c_str(), "obs: stage %d id %d begins frame %u", &a, &b, &f) == 3) {
      stage = a;
      out.push_back({"stage " + std::to_string(a) + " flight", f});
    } else if (std::sscanf(line.c_str(), "obs: stage %d id %d clear frame %u", &a, &b, &f) == 3) {
      out.push_back({"stage " + std::to_string(a) + " clear", f});
    } else if (std::sscanf(line.c_str(), "result: kind %d", &a) == 1 && line.find(" frame ") != std::string::npos) {
      std::sscanf(line.c_str() + line.rfind(" frame "), " frame %u", &f);
      out.push_back({"stage " + std::to_string(stage) + " results and cloud connection", f});
    }
  }
  return out;
}

// ---- per scene figures ----------------------------------------------------

struct Figures {
  std::string name;
  int frames = 0;
  double seconds = 0, median_fps = 0, low1_fps = 0, worst_second = 0;
  double game_ms = 0, render_ms = 0, other_ms = 0, swap_ms = 0;
  double pass[kPasses][7] = {};
  bool met = false;
};

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

Figures figures(const std::string& name, const std::vector<const Frame*>& fr, const std::vector<CpuSample>& cpu) {
  Figures g;
  g.name = name;
  g.frames = int(fr.size());
  if (fr.size() < 2) return g;
  std::vector<double> gaps;
  for (size_t i = 1; i < fr.size(); ++i) gaps.push_back(double(fr[i]->swap_ns - fr[i - 1]->swap_ns));
  g.seconds = double(fr.back()->swap_ns - fr.front()->swap_ns) * 1e-9;
  g.median_fps = 1e9 / percentile(gaps, 0.5);
  g.low1_fps = 1e9 / percentile(gaps, 0.99);
  // Whole seconds from the scene's first swap: frames swapped in each.
  g.worst_second = -1;
  for (int64_t t = fr.front()->swap_ns; t + 1000000000 <= fr.back()->swap_ns; t += 1000000000) {
    const int n = int(std::count_if(fr.begin(), fr.end(), [&](const Frame* f) {
      return f->swap_ns > t && f->swap_ns <= t + 1000000000;
    }));
    if (g.worst_second < 0 || n < g.worst_second) g.worst_second = n;
  }
  if (g.worst_second < 0) g.worst_second = double(fr.size() - 1) / std::max(g.seconds, 1e-9);
  g.game_ms = double(fr.back()->game_cpu_ns - fr.front()->game_cpu_ns) * 1e-6 / double(fr.size() - 1);
  for (const Frame* f : fr) g.swap_ms += double(f->swap_us) * 1e-3 / double(fr.size());
  // The threads' samples inside the scene's time.
  const CpuSample* a = nullptr;
  const CpuSample* b = nullptr;
  for (const CpuSample& s : cpu) {
    if (s.t_ns < fr.front()->swap_ns || s.t_ns > fr.back()->swap_ns) continue;
    if (!a) a = &s;
    b = &s;
  }
  if (a && b && b != a) {
    const int n = int(std::count_if(fr.begin(), fr.end(), [&](const Frame* f) {
      return f->swap_ns > a->t_ns && f->swap_ns <= b->t_ns;
    }));
    if (n > 0) {
      g.render_ms = double(b->render - a->render) * 1e-6 / n;
      g.other_ms = double(b->other - a->other) * 1e-6 / n;
    }
  } else {
    g.render_ms = g.other_ms = -1;  // shorter than the sampling
  }
  for (const Frame* f : fr)
    for (int p = 0; p < kPasses; ++p)
      for (int k = 0; k < 7; ++k) g.pass[p][k] += double(f->pass[p][k]) / double(fr.size());
  g.met = g.median_fps >= kTargetMedianFps - 0.5 && g.worst_second >= kTargetWorstSecond;
  return g;
}

void print(const Figures& g) {
  std::printf("  %-36s %5d frames %6.1f s  fps median %5.1f  slowest 1%% %5.1f  worst second %3.0f  (target 60 / 55) %s\n",
              g.name.c_str(), g.frames, g.seconds, g.median_fps, g.low1_fps, g.worst_second, g.met ? "met" : "MISSED");
  if (g.render_ms >= 0)
    std::printf("  %-36s CPU per frame: game thread %.2f ms, renderer threads %.2f ms, other threads %.2f ms\n", "",
                g.game_ms, g.render_ms, g.other_ms);
  else
    std::printf("  %-36s CPU per frame: game thread %.2f ms (the scene is too short for the threads' samples)\n", "",
                g.game_ms);
  std::printf("  %-36s buffer swap %.2f ms a frame (wall)\n", "", g.swap_ms);
  std::printf("  %-36s %-12s %8s %10s %10s %11s %6s %6s %8s\n", "", "pass", "draws", "vertices", "primitives",
              "fragments", "binds", "reads", "wall ms");
  for (int p = 0; p < kPasses; ++p) {
    const double* v = g.pass[p];
    if (v[0] == 0 && v[3] == 0 && v[1] == 0 && v[2] == 0) continue;
    std::printf("  %-36s %-12s %8.0f %10.0f %10.0f %11.0f %6.1f %6.1f %8.2f\n", "", kPassName[p], v[0], v[3], v[4],
                v[5], v[1], v[2], v[6] / 1000);
  }
}

// ---- the run --------------------------------------------------------------

using fixtures::jvs_press;
using fixtures::kJvsStart;
using Step = fixtures::TraceStep;

// Power-on to stage 1: the attract as it comes, START at the title after
// the demo flight, the first aircraft, the cut-scenes as they play, fire
// from the stage's name on until stage 1 has flown for stage1_ms.
// With play_only, START at the first title: the attract is not measured.
std::vector<Step> run_steps(int stage1_ms, bool play_only) {
  std::vector<Step> steps;
  if (!play_only)
    steps = {
        {"main mode 1 frame", 0, nullptr, ""}, {"main mode 3 frame", 0, nullptr, ""},
        {"main mode 5 frame", 0, nullptr, ""}, {"adv: step ", 0, nullptr, ""},
        {"adv: step ", 0, nullptr, ""},        {"adv: step ", 0, nullptr, ""},
        {"adv: step ", 0, nullptr, ""},
    };
  const std::vector<Step> play = {
      {"main mode 5 frame", 1500, nullptr, jvs_press(kJvsStart)},
      {"game step SELECT", 2500, nullptr, jvs_press(kJvsStart)},
      {"game step GAME_LOOP", 0, nullptr, ""},
      {"obs: stage name", 0, nullptr, fixtures::jvs_fire(900)},
      {"obs: stage 0 id 0 clear", 0, nullptr, ""},
      {"result: kind 0", 0, nullptr, ""},
      {"obs: stage 1 id 1 begins", stage1_ms, nullptr, ""},
  };
  steps.insert(steps.end(), play.begin(), play.end());
  return steps;
}

struct Mode {
  const char* option;
  const char* name;
  const char* screen;
};

// One run at a screen mode; prints its scenes. 0 all met, 1 a miss, 2 the run did not get through.
int run_mode(const Mode& m, int limit_s, bool play_only) {
  std::printf("bench_game %s (%s): real clock, free play, the JVS script as the trace shows each screen\n", m.name,
              *m.option ? m.option : "the default screen mode");
  const std::string dir = fixtures::make_temp_dir("bench_game");
  const std::string data = fixtures::put_data_set(build_dir(), dir);
  if (!data.empty()) {
    std::printf("bench_game: data set: %s\n", data.c_str());
    return 2;
  }
  // Nine lives: the bench's pilot does not steer, and every stage it measures must be flown.
  if (!fixtures::put_game_settings(dir, 9, -1, true)) {
    std::printf("bench_game: settings not written\n");
    return 2;
  }
  fixtures::start_jvs_script(dir);
  const std::string stats = dir + "/pass_stats.txt";
  std::vector<std::string> args = {KZR_BINARY, "-log1", "-free"};
  if (*m.option) args.push_back(m.option);
  // BENCH_GAME_SYNC=1: each pass's wall time is its whole cost (the renderer
  // finishes around it), at the price of the frame rate.
  const char* sync = std::getenv("BENCH_GAME_SYNC");
  fixtures::ChildProcess p = fixtures::start_process(
      args, dir,
      {"KZR_SYSTEM_ROOT=" + dir, "KZR_JVS_SCRIPT=" + dir + "/input.txt", "KZR_PASS_STATS=" + stats,
       std::string("LD_PRELOAD=") + KZR_GL_COUNT_HOOK, std::string("KZR_PASS_STATS_SYNC=") + (sync ? sync : "0"),
       "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"},
      {"", "", m.screen});
  fixtures::TraceDriver d;
  d.role = m.name;
  d.dir = dir;
  d.process = &p;
  d.steps = run_steps(40000, play_only);
  // BENCH_GAME_PERF=N: N seconds of `perf record -g` on the game from the
  // stage's name on, into perf.data in the current folder.
  const char* perf_s = std::getenv("BENCH_GAME_PERF");
  fixtures::ChildProcess perf{};
  bool perf_started = false;
  std::vector<CpuSample> cpu;
  const auto t0 = Clock::now();
  auto next_sample = t0;
  while (!d.done() && Clock::now() - t0 < std::chrono::seconds(limit_s)) {
    d.poll();
    if (perf_s && !perf_started && d.waiting_for() == "obs: stage 0 id 0 clear") {
      perf_started = true;
      perf = fixtures::start_process({"/usr/bin/perf", "record", "-g", "-o", "perf.data", "-p", std::to_string(p.pid), "--",
                                      "sleep", perf_s},
                                     ".", {}, {});
    }
    if (Clock::now() >= next_sample) {
      cpu.push_back(sample_cpu(p.pid));
      next_sample += std::chrono::seconds(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const bool through = d.done();
  if (perf_started) fixtures::wait_process(perf, 60000);
  fixtures::signal_process(p, SIGINT);
  const int status = fixtures::wait_process(p, 30000);
  const std::string log = d.log();
  if (!through)
    std::printf("bench_game %s: the run did not get through in %d s: waited for \"%s\"\n", m.name, limit_s,
                d.waiting_for().c_str());
  if (status != 0)
    std::printf("bench_game %s: the game ended with status %d; stderr:\n%s\n", m.name, status,
                fixtures::read_text(p.stderr_path).c_str());

  const std::vector<Frame> frames = read_frames(stats);
  const std::vector<Scene> scenes = read_scenes(log);
  const int kills = [&] {
    int n = 0;
    for (size_t at = log.find("enemy: down "); at != std::string::npos; at = log.find("enemy: down ", at + 1)) ++n;
    return n;
  }();
  std::printf("bench_game %s: %zu frames drawn, %zu scenes, %d enemies downed by the scripted fire, wall %.0f s\n",
              m.name, frames.size(), scenes.size(), kills,
              std::chrono::duration<double>(Clock::now() - t0).count());
  if (frames.empty() || frames[0].pass[4][0] < 0)
    std::printf("bench_game %s: no GL call counts (is the hook %s preloaded?)\n", m.name, KZR_GL_COUNT_HOOK);
  bool all = true;
  // Scenes in order; a scene's frames are those whose main timer lies from
  // its start to the next scene's. Repeated names (the title) are kept apart.
  for (size_t s = 0; s < scenes.size(); ++s) {
    const uint32_t from = scenes[s].from, to = s + 1 < scenes.size() ? scenes[s + 1].from : UINT32_MAX;
    std::vector<const Frame*> fr;
    for (const Frame& f : frames)
      if (f.timer >= from && f.timer < to) fr.push_back(&f);
    if (fr.size() < 2) continue;  // a step that drew at most one frame has no rate
    const Figures g = figures(scenes[s].name, fr, cpu);
    print(g);
    all = all && g.met;
  }
  std::printf("bench_game %s: %s\n", m.name, !through ? "INCOMPLETE" : all ? "all scenes met the targets" : "MISSED");
  return !through || status != 0 ? 2 : all ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::printf("bench_game: needs a display (run under xvfb-run); each game gets an X server of its own\n");
    return 2;
  }
  const std::string which = argc > 1 ? argv[1] : "both";
  const int limit_s = argc > 2 ? std::atoi(argv[2]) : 1500;
  const bool play_only = argc > 3 && std::string(argv[3]) == "play";
  const Mode modes[2] = {{"-hd", "1280x720", "1280x720x24"}, {"", "1920x1080", "1920x1080x24"}};
  // The cores the run may use (taskset narrows them), the renderer's threads
  // follow them.
  cpu_set_t allowed;
  const int usable = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : -1;
  std::printf("bench_game: %d of %ld cores online for this run\n", usable, sysconf(_SC_NPROCESSORS_ONLN));
  int rc = 0;
  for (int i = 0; i < 2; ++i) {
    if (which != "both" && which != (i == 0 ? "hd" : "full")) continue;
    std::string load = fixtures::read_text("/proc/loadavg");
    std::printf("bench_game: load average before the run: %s", load.c_str());
    rc = std::max(rc, run_mode(modes[i], limit_s, play_only));
  }
  return rc;
}
