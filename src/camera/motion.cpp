#include "camera/motion.h"

void init_motion() {}
void dest_motion() {}
