#include "core/config.h"

void init_config() {}
int get_config_comm_id() { return 0; }
