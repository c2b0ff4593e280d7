#include "core/file.h"

void init_file_manager() {}
void entry_task_file_manager() {}
void execute_file_process() {}
