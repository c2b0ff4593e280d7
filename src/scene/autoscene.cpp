#include "scene/autoscene.h"

bool is_autoscene_active() { return false; }
int check_autoscene() { return 0; }
int get_autoscene_camera() { return 0; }
bool get_autoscene_filter_dof_sw() { return false; }
