// Coins and credits: the game's mirror of the credit library, coin sounds,
// and the queries of the player, information and test code.
#pragma once
#include "core/types.h"
#include "kxlib/kx_credit.h"

enum { CREDIT_SEQ_START = 0, CREDIT_SEQ_CONTINUE = 1 };
enum { CREDIT_STAT_NONE = 0, CREDIT_STAT_MORECOIN = 1, CREDIT_STAT_ENOUGH = 2 };

struct CreditWork {
  u32 flag;  // bit 0: a coin or service sound was taken this pass
  i32 disp_timer;
  i32 lamp_timer;
  KX_CREDIT_CONFIG config;
  KX_CREDIT_DATA data;
  KX_CREDIT_BOOKKEEPING bookkeeping;
};

constexpr int CREDIT_SOUND_COIN = 65562;
constexpr int CREDIT_SOUND_CREDIT = 65653;

void init_credit();
void dest_credit();
void ctrl_credit();
void disp_credit();
// Takes the credit a start or a continue costs; true when it may go on.
bool check_credit_spend(int player, int seq);
int check_credit_status(int player, int seq);  // the library's status
// A start or a continue may go on now: free play, or the credit is there.
bool is_credit_enough(int player, int seq);
bool is_credit_deposit(int player);
bool is_credit_freeplay(int player);
// Nothing is asked for a start or a continue: the operator set free play,
// or the free-play debug flag ("-free") is on.
bool is_credit_free(int player);
const char* get_credit_string(int player);
int get_credit_num(int player);
int get_credit_remain(int player);
int get_credit_base(int player);
void clear_credit();
const CreditWork* get_credit_work();
