// Targets of the benchmarks: each figure is printed beside its target after
// the runs, and the process exits non-zero when one is missed, so that a
// check (or a person) can tell a slow build from a fast one.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Target {
  std::string run;      // benchmark run name, e.g. "BM_calc_crc32/512"
  double max;           // the figure must not exceed this
  std::string unit;     // printed after the figures
  std::string counter;  // the figure is this counter of the run; empty: time per iteration
  std::string other;    // non-empty: the figure is run's time / other's time
  Target(std::string r, double m, std::string u, std::string c = "", std::string o = "")
      : run(std::move(r)), max(m), unit(std::move(u)), counter(std::move(c)), other(std::move(o)) {}
};

// Keeps each run's CPU time per iteration (ns) and its counters. CPU time,
// not wall time: on a shared machine other processes stretch the wall clock.
class TargetReporter : public benchmark::ConsoleReporter {
 public:
  struct Figures {
    double ns = 0;
    bool error = false;
    std::map<std::string, double> counters;
  };
  std::map<std::string, Figures> runs;

  void ReportRuns(const std::vector<Run>& rs) override {
    // With repetitions the mean stands for the run.
    for (const Run& r : rs) {
      const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
      const bool mean = r.run_type == Run::RT_Aggregate && r.aggregate_name == "mean";
      if (!single && !mean && !r.error_occurred) continue;
      Figures& f = runs[r.run_name.str()];
      f.error = r.error_occurred;
      f.ns = r.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
      for (const auto& [name, c] : r.counters) f.counters[name] = double(c);
    }
    ConsoleReporter::ReportRuns(rs);
  }
};

// Prints "figure / target" for every target whose runs ran; returns the
// exit status: 1 when a figure is over its target or its run failed.
inline int check_targets(const TargetReporter& rep, const std::vector<Target>& targets) {
  int missed = 0, checked = 0;
  std::printf("\n%-44s %12s %12s\n", "target", "figure", "at most");
  for (const Target& t : targets) {
    auto a = rep.runs.find(t.run);
    auto b = t.other.empty() ? rep.runs.end() : rep.runs.find(t.other);
    if (a == rep.runs.end() || (!t.other.empty() && b == rep.runs.end())) continue;  // filtered out
    std::string name = t.run + (t.other.empty() ? "" : " / " + t.other);
    if (!t.counter.empty()) name += " " + t.counter;
    bool error = a->second.error || (b != rep.runs.end() && b->second.error);
    double v = a->second.ns;
    if (!t.counter.empty()) {
      auto c = a->second.counters.find(t.counter);
      error = error || c == a->second.counters.end();
      v = error ? 0 : c->second;
    } else if (b != rep.runs.end()) {
      v = b->second.ns > 0 ? v / b->second.ns : 0;
    }
    const bool miss = error || v > t.max;
    ++checked;
    missed += miss;
    std::printf("%-44s %12.3f %12.3f %-6s %s\n", name.c_str(), v, t.max, t.unit.c_str(),
                error ? "FAILED" : miss ? "MISSED" : "met");
  }
  std::printf("%d of %d targets met\n", checked - missed, checked);
  return missed ? 1 : 0;
}

// The benchmarks' main: runs them and checks the targets.
inline int run_with_targets(int argc, char** argv, const std::vector<Target>& targets) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TargetReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  benchmark::Shutdown();
  return check_targets(rep, targets);
}

}  // namespace bench
