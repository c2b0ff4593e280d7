// Path motions (rom/pmd.bin). The path file is not built yet: loading only
// keeps the reference count, and no path exists.
#pragma once

// 0 when the file cannot be read (always, for now).
int load_path_motion();
void free_path_motion();
