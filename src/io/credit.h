// Coins and credits (the game side of the credit library).
#pragma once
#include "core/types.h"

void init_credit();
void dest_credit();
void ctrl_credit();
