#include "io/credit.h"

void init_credit() {}
void dest_credit() {}
void ctrl_credit() {}
