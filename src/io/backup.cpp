#include "io/backup.h"

void init_backup() {}
void dest_backup() {}
void ctrl_backup() {}
