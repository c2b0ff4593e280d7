// Runs the motion simulator controller model on loopback so the game can be
// pointed at it by hand (KZR_SMCP_HOST=127.0.0.1 KZR_SMCP_PORT=<port>), and
// prints every packet it receives.
//   smcp_model [--port N] [--fault refuse|close|split|bunch|noread] [--bits HEX]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "fixtures/smcp_model.h"

namespace {

// Arguments are parsed first, and a bad one ends the program with status 2 before the model
// starts. The model then gets its fault and report bits and is stepped from one loop, with a
// millisecond's sleep per pass. The signal handler shares just this flag with the loop, which
// returns 0 once it is set.
volatile std::sig_atomic_t stop_flag = 0;
void on_signal(int) { stop_flag = 1; }

int usage() {
  std::fprintf(stderr, "usage: smcp_model [--port N] [--fault refuse|close|split|bunch|noread] [--bits HEX]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using fixtures::SmcpModel;
  long port = 4758;
  SmcpModel::Fault fault = SmcpModel::NONE;
  unsigned long bits = 0;
  for (int i = 1; i < argc; ++i) {
    // An option given last has no value, so it fails the tests below and ends in usage() instead
    // of reading past the arguments.
    const bool more = i + 1 < argc;
    if (!std::strcmp(argv[i], "--port") && more) {
      char* end;
      port = std::strtol(argv[++i], &end, 10);
      // "80x" leaves end at the x and is refused. The range check keeps the uint16_t cast from
      // wrapping, as 65536 would to 0.
      if (*end || port < 0 || port > 65535) return usage();
    } else if (!std::strcmp(argv[i], "--fault") && more) {
      const char* f = argv[++i];
      static const struct {
        const char* name;
        SmcpModel::Fault fault;
      } kFaults[] = {{"refuse", SmcpModel::REFUSE},     {"close", SmcpModel::ACCEPT_CLOSE},
                     {"split", SmcpModel::SPLIT_WORD},  {"bunch", SmcpModel::BUNCH_WORDS},
                     {"noread", SmcpModel::STOP_READING}};
      bool found = false;
      for (const auto& k : kFaults)
        if (!std::strcmp(f, k.name)) fault = k.fault, found = true;
      if (!found) return usage();
    } else if (!std::strcmp(argv[i], "--bits") && more) {
      char* end;
      bits = std::strtoul(argv[++i], &end, 16);
      if (*end) return usage();
    } else {
      return usage();
    }
  }
  SmcpModel model;
  if (!model.start(uint16_t(port))) {
    std::fprintf(stderr, "smcp_model: cannot listen on 127.0.0.1:%ld\n", port);
    return 1;
  }
  model.set_fault(fault);
  model.set_report_bits(uint32_t(bits));
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::printf("smcp_model: listening on 127.0.0.1:%u\n", model.port());
  std::fflush(stdout);
  size_t shown = 0;
  while (!stop_flag) {
    model.step();
    // log() is called once per pass, so raising shown inside the loop affects the next pass's
    // call.
    for (const auto& e : model.log(shown)) {
      std::printf("%s\n", SmcpModel::describe(e).c_str());
      ++shown;
    }
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}
