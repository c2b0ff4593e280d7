// The game process.
#include "core/main.h"

int main(int argc, char** argv) { return kzr_main(argc, argv); }
