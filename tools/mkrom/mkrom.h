// Placeholder data builder: each data kind registers one step; steps run in
// ascending order so that later steps can add names to databases built earlier.
#pragma once
#include <string>

namespace mkrom {

// Root of the data set (the working directory of the game: rom/, shader/asm/).
using StepFn = bool (*)(const std::string& root);

struct StepRegistrar {
  StepRegistrar(int order, const char* name, StepFn fn);
};

}  // namespace mkrom

#define MKROM_STEP(order, name, fn) \
  static ::mkrom::StepRegistrar mkrom_step_##name(order, #name, fn)
