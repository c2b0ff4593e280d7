/*
 * Mirrors the credit library's configuration, data and bookkeeping in credit_work, and answers the
 * game's credit questions. init_credit and each ctrl_credit refresh the mirror; the credit numbers
 * and the operator's free-play setting are read from it, so they are as old as the last refresh.
 * Status, spending, the credit string and clearing go straight to the library.
 */
#include "io/credit.h"

#include <cstring>

#include "core/debug.h"
#include "sound/sound.h"

namespace {
CreditWork credit_work;
const int kPlayerMap[2] = {0, 1};
const int kSeqMap[2] = {0, 1};

int lib_player(int player) { return (player < 0 || player > 1) ? 0 : kPlayerMap[player]; }
// With ChuteType 0 both players read entry 0; otherwise player 1 reads entry 1. Out-of-range
// players fall back to entry 0.
int pdata_index(int player) { return credit_work.config.ChuteType == 0 ? 0 : lib_player(player); }

void reload() {
  kxCreditLoadConfig(&credit_work.config);
  kxCreditLoadData(&credit_work.data);
  kxCreditLoadBookkeeping(&credit_work.bookkeeping);
}
}  // namespace

void init_credit() {
  std::memset(&credit_work, 0, sizeof credit_work);
  reload();
}

void dest_credit() {}
void disp_credit() {}

void ctrl_credit() {
  // Bit 0 lasts from one ctrl_credit to the next, so is_credit_deposit must be asked in between or
  // the coin goes unnoticed.
  credit_work.flag &= ~1u;
  int s = kxCreditGetSound();
  if (s == 1) {
    credit_work.flag |= 1;
    request_sound_force(CREDIT_SOUND_COIN);
  } else if (s == 2) {
    credit_work.flag |= 1;
    request_sound_force(CREDIT_SOUND_CREDIT);
  }
  reload();
}

// Under the debug flag a start still spends a credit that is there; a
// continue in free play, of either kind, spends nothing.
bool check_credit_spend(int player, int seq) {
  if (seq == CREDIT_SEQ_CONTINUE && get_debug_flag(DBGF_FREEPLAY)) return true;
  bool ok = false;
  if (seq == 0 || seq == 1) ok = kxCreditIsEnough(lib_player(player), kSeqMap[seq]) != 0;
  if (get_debug_flag(DBGF_FREEPLAY)) ok = true;
  return ok;
}

int check_credit_status(int player, int seq) {
  if (seq < 0 || seq >= 2) return CREDIT_STAT_NONE;
  return kxCreditGetStatus(lib_player(player), kSeqMap[seq]);
}

bool is_credit_enough(int player, int seq) {
  if (seq != CREDIT_SEQ_START && seq != CREDIT_SEQ_CONTINUE) return false;
  // Free play is tested first, so it passes whatever status the library would report.
  return is_credit_free(player) || check_credit_status(player, seq) == CREDIT_STAT_ENOUGH;
}
bool is_credit_deposit(int) { return (credit_work.flag & 1) != 0; }
bool is_credit_freeplay(int) { return credit_work.config.Operation == 1; }
bool is_credit_free(int player) { return is_credit_freeplay(player) || get_debug_flag(DBGF_FREEPLAY); }

const char* get_credit_string(int player) {
  const char* t = kxCreditGetCreditString(lib_player(player));
  return t ? t : "FREEPLAY";
}

// A credit spent or cleared since the last ctrl_credit does not show here yet.
int get_credit_num(int player) { return credit_work.data.Player[pdata_index(player)].Credit; }
int get_credit_remain(int player) { return credit_work.data.Player[pdata_index(player)].Remain; }
int get_credit_base(int player) { return credit_work.data.Player[pdata_index(player)].Base; }
void clear_credit() { kxCreditClear(); }
const CreditWork* get_credit_work() { return &credit_work; }
