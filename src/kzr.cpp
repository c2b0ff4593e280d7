// The game process.
#include "app/main.h"

int main(int argc, char** argv) { return kzr_main(argc, argv); }
