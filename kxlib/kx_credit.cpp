/*
 * Turns coin counter readings and service switches into credits, and keeps the totals, sounds and
 * events that follow from them. kxCreditUpdate compares each counter with its last reading, picks
 * a player from the node's distribution byte, adds credit and books the coins; kxCreditIsEnough
 * later spends the credit. All of it lives in g_cr under one mutex. The public calls take that
 * lock and the helpers in the unnamed namespace do not, so helpers need it held and public calls
 * must not call each other while holding it. Callers poll kxCreditIsModified to learn what has
 * changed.
 */
#include "kxlib/kx_credit.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

struct CreditState {
  KX_CREDIT_CONFIG config;
  KX_CREDIT_DATA data;
  KX_CREDIT_BOOKKEEPING book;
  bool modified[3];
  int nodes;
  u8 distribution[3];
  u16 last_coin[3][4];
  // Counts updates in a row with each service switch on, stopping at 7.
  int hold[4];
  int sound[16];
  // The ring is empty when both indices are equal, so one slot stays free and 15 codes fit; the
  // event ring works the same way.
  int sound_rd, sound_wr;
  KX_CREDIT_EVENT event[16];
  int event_rd, event_wr;
  // Holds the event last handed out, so its ring slot can be reused while the caller reads it.
  KX_CREDIT_EVENT taken;
  char text[32];
};

CreditState g_cr;
std::mutex g_cr_sem;

const KX_CREDIT_CONFIG kDefault = {99, 9, 2, 0, 1, 1, 1, 0, {1, 1}, 0, 1, {1, 1, 1, 1, 1, 1, 1, 1}, {}};

void sat_add(u32& v, u32 d) { v = (v > 0xFFFFFFFFu - d) ? 0xFFFFFFFFu : v + d; }

void node_defaults() {
  g_cr.nodes = 0;
  g_cr.distribution[0] = 0x20;
  g_cr.distribution[1] = g_cr.distribution[2] = 0;
  // 0x8000 lies outside the valid readings below 0x4000, so the first real reading only sets the
  // baseline and counts no coins.
  for (auto& n : g_cr.last_coin)
    for (u16& v : n) v = 0x8000;
}

// Needs the configuration in place first, since Base is copied from CreditRate.
void clear_data() {
  std::memset(&g_cr.data, 0, sizeof g_cr.data);
  for (KX_CREDIT_PDATA& p : g_cr.data.Player) p.Base = g_cr.config.CreditRate;
}

int push_sound(int code) {
  int next = (g_cr.sound_wr + 1) % 16;
  if (next == g_cr.sound_rd) return -1;
  g_cr.sound[g_cr.sound_wr] = code;
  g_cr.sound_wr = next;
  return 0;
}

int push_event(u32 c, u32 a, u32 b, u32 d) {
  int next = (g_cr.event_wr + 1) % 16;
  if (next == g_cr.event_rd) return -1;
  g_cr.event[g_cr.event_wr] = {c, {a, b, d}};
  g_cr.event_wr = next;
  return 0;
}

// A player out of range becomes player 0, not the nearest valid one.
int clamp_player(int p) { return (p < 0 || p >= g_cr.config.Players || p > 3) ? 0 : p; }

// The high nibble of the distribution byte picks the rule: 1 sends all slots to the player in the
// low nibble, 2 adds the slot to it. With four players, 0x21 and slot 1 give player 2.
int player_of(int node, int slot) {
  if (g_cr.config.ChuteType == 0 || node < 0 || node > 2) return 0;
  u8 d = g_cr.distribution[node];
  int p = 0;
  if ((d >> 4) == 1)
    p = d & 0xF;
  else if ((d >> 4) == 2)
    p = (d & 0xF) + slot;
  return clamp_player(p);
}

int coin_rate(int slot) {
  return g_cr.config.ChuteType == 1 ? g_cr.config.CoinRate[0] : g_cr.config.CoinRate[slot & 1];
}

// Adds credit to one player's data with the ceiling; the credits added.
int credit_add(KX_CREDIT_PDATA& p, int credits) {
  int old = p.Credit;
  int c = old + credits;
  // Reaching the ceiling also drops the partial credit; the return value counts only what fitted.
  if (c >= g_cr.config.MaxCredit) {
    c = g_cr.config.MaxCredit;
    p.Remain = 0;
  }
  p.Credit = u8(c);
  return c - old;
}

// Units are coins times the coin rate. With CreditRate 2, BonusAdder 3, CoinsInRow 2 and Remain 1,
// 2 units make a row of 4: 1 bonus unit and CoinsInRow 1. The total is then 2 + 1 + 1 = 4, which
// gives 2 credits and Remain 0.
int add_coin(int player, int units) {
  const KX_CREDIT_CONFIG& cf = g_cr.config;
  if (cf.Operation == 1 || units < 0) return 0;
  KX_CREDIT_PDATA& p = g_cr.data.Player[clamp_player(player)];
  int bonus = 0;
  if (cf.BonusAdder) {
    int row = p.CoinsInRow + units;
    bonus = row / cf.BonusAdder;
    p.CoinsInRow = u8(row % cf.BonusAdder);
  }
  const int old = p.Credit;
  const int rate = cf.CreditRate ? cf.CreditRate : 1;
  int total = units + bonus + p.Remain;
  p.Remain = u8(total % rate);
  int added = credit_add(p, total / rate);
  // A coin lifts the limit on service presses; when presses credit all players, that count is kept
  // on player 0.
  if (cf.ChuteType == 1 && cf.ServiceType == 0)
    g_cr.data.Player[0].ServicesInRow = 0;
  else
    p.ServicesInRow = 0;
  g_cr.modified[KX_CREDIT_MOD_DATA] = true;
  // Sound 2 means a credit was gained, 1 that the coin only added to the remainder; a player
  // already at the ceiling gets neither.
  if (old < cf.MaxCredit) {
    if (added > 0)
      push_sound(2);
    else if (units != 0)
      push_sound(1);
  }
  return added;
}

int add_service(int player, int credits) {
  const KX_CREDIT_CONFIG& cf = g_cr.config;
  if (cf.Operation == 1 || credits <= 0) return 0;
  int added = 0;
  if (cf.ChuteType == 0 || cf.ServiceType == 1) {
    KX_CREDIT_PDATA& p = g_cr.data.Player[clamp_player(player)];
    if (p.ServicesInRow < cf.MaxService && p.Credit < cf.MaxCredit) {
      ++p.ServicesInRow;
      added = credit_add(p, credits);
    }
  } else {
    // One press credits every player, counted once on player 0.
    KX_CREDIT_PDATA& p0 = g_cr.data.Player[0];
    bool any = false;
    if (p0.ServicesInRow < cf.MaxService) {
      for (int j = 0; j < cf.Players && j < 4; ++j) {
        KX_CREDIT_PDATA& p = g_cr.data.Player[j];
        if (p.Credit < cf.MaxCredit) {
          added += credit_add(p, credits);
          any = true;
        }
      }
    }
    if (any) ++p0.ServicesInRow;
  }
  g_cr.modified[KX_CREDIT_MOD_DATA] = true;
  if (added > 0) push_sound(2);
  return added;
}

int book_add_coin(int chute, u32 coins, u32 credits) {
  if (chute < 0 || chute > 3) return -1;
  sat_add(g_cr.book.CoinChute[chute], coins);
  sat_add(g_cr.book.TotalCoin, coins);
  sat_add(g_cr.book.CoinCredit, credits);
  sat_add(g_cr.book.TotalCredit, credits);
  g_cr.modified[KX_CREDIT_MOD_BOOKKEEPING] = true;
  return 0;
}

int book_add_service(u32 credits) {
  sat_add(g_cr.book.ServiceCredit, credits);
  sat_add(g_cr.book.TotalCredit, credits);
  g_cr.modified[KX_CREDIT_MOD_BOOKKEEPING] = true;
  return 0;
}

bool valid(const KX_CREDIT_CONFIG* c) {
  if (!c) return false;
  auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  if (!in(c->MaxCredit, 9, 99) || !in(c->MaxService, 1, 99) || !in(c->Players, 1, 4)) return false;
  if (c->ChuteType > 1 || c->ServiceType > 1 || c->Preset > 1 || c->Operation > 1) return false;
  if (!in(c->CoinRate[0], 1, 9) || !in(c->CoinRate[1], 1, 9) || !in(c->CreditRate, 1, 9)) return false;
  // 0 turns the bonus off; 1 is refused, as it would give a bonus unit for every unit paid.
  if (c->BonusAdder != 0 && !in(c->BonusAdder, 2, 9)) return false;
  for (u8 v : c->Cost)
    if (!in(v, 1, 9)) return false;
  return true;
}

// Returns 2 when the credit covers the cost or Operation is 1, 1 when there is some credit or
// remainder, and 0 otherwise or for arguments out of range.
int status_of(int player, int idx) {
  const KX_CREDIT_CONFIG& cf = g_cr.config;
  if (player < 0 || player >= cf.Players || idx < 0 || idx > 7) return 0;
  if (cf.Operation == 1) return 2;
  const KX_CREDIT_PDATA& p = g_cr.data.Player[cf.ChuteType == 0 ? 0 : player];
  if (p.Credit >= cf.Cost[idx]) return 2;
  return (p.Credit || p.Remain) ? 1 : 0;
}

}  // namespace

int kxCreditInit(const KX_CREDIT_CONFIG* config, const KX_CREDIT_DATA* data,
                 const KX_CREDIT_BOOKKEEPING* bk) {
  std::lock_guard<std::mutex> lk(g_cr_sem);
  std::memset(&g_cr, 0, sizeof g_cr);
  node_defaults();
  int rv = 0;
  if (valid(config)) {
    g_cr.config = *config;
  } else {
    g_cr.config = kDefault;
    g_cr.modified[KX_CREDIT_MOD_CONFIG] = true;
    rv = -2;
  }
  // Data saved with a refused configuration is dropped as well, while bookkeeping is still taken
  // over below.
  if (rv != 0 || !data) {
    clear_data();
    g_cr.modified[KX_CREDIT_MOD_DATA] = true;
  } else {
    // Restored whole credits survive up to the ceiling, but partial credits and row counts start
    // again from 0.
    bool repaired = false;
    for (int i = 0; i < g_cr.config.Players; ++i) {
      KX_CREDIT_PDATA p = data->Player[i];
      if (p.Credit > g_cr.config.MaxCredit) p.Credit = g_cr.config.MaxCredit, repaired = true;
      if (p.Remain || p.CoinsInRow || p.ServicesInRow)
        p.Remain = p.CoinsInRow = p.ServicesInRow = 0, repaired = true;
      if (p.Base != g_cr.config.CreditRate) p.Base = g_cr.config.CreditRate, repaired = true;
      g_cr.data.Player[i] = p;
    }
    for (int i = g_cr.config.Players; i < 4; ++i) g_cr.data.Player[i].Base = g_cr.config.CreditRate;
    if (repaired) g_cr.modified[KX_CREDIT_MOD_DATA] = true;
  }
  if (bk)
    g_cr.book = *bk;
  else
    g_cr.modified[KX_CREDIT_MOD_BOOKKEEPING] = true;
  return rv;
}

int kxCreditExit() {
  std::lock_guard<std::mutex> lk(g_cr_sem);
  std::memset(&g_cr, 0, sizeof g_cr);
  return 0;
}

int kxCreditClear() {
  std::lock_guard<std::mutex> lk(g_cr_sem);
  clear_data();
  std::memset(&g_cr.book, 0, sizeof g_cr.book);
  g_cr.modified[KX_CREDIT_MOD_DATA] = g_cr.modified[KX_CREDIT_MOD_BOOKKEEPING] = true;
  return 0;
}

// The pointer serves only as a flag and is not read through: non-null clears whole credits too.
int kxCreditClearRemain(const void* all) {
  std::lock_guard<std::mutex> lk(g_cr_sem);
  for (KX_CREDIT_PDATA& p : g_cr.data.Player) {
    p.Remain = 0;
    if (all) p.Credit = 0;
  }
  g_cr.modified[KX_CREDIT_MOD_DATA] = true;
  return 0;
}

// node2 is ignored when node1 is 0. The node count set here is the highest node kxCreditUpdate
// accepts.
int kxCreditSetDistribution(u8 node1, u8 node2) {
  std::lock_guard<std::mutex> lk(g_cr_sem);
  g_cr.nodes = 0;
  g_cr.distribution[0] = 0x20;
  if (node1) {
    g_cr.nodes = 1;
    g_cr.distribution[1] = node1;
    if (node2) {
      g_cr.nodes = 2;
      g_cr.distribution[2] = node2;
    }
  }
  return 0;
}

bool kxCreditIsValidConfig(const KX_CREDIT_CONFIG* config) { return valid(config); }

bool kxCreditIsPresetConfig(const KX_CREDIT_CONFIG* c) {
  if (!c) return false;
  return c->BonusAdder == 0 && c->CreditRate <= 5 && c->CoinRate[0] <= 5 && c->CoinRate[1] <= 5 &&
         (c->CreditRate == 1 || (c->CoinRate[0] == 1 && c->CoinRate[1] == 1));
}

// Reading a flag clears it, so a caller that sees true must save that part then.
bool kxCreditIsModified(int kind) {
  std::lock_guard<std::mutex> lk(g_cr_sem);
  if (kind < 0 || kind > 2) return false;
  bool m = g_cr.modified[kind];
  g_cr.modified[kind] = false;
  return m;
}

int kxCreditUpdate(int node, int slots, const u16* values, u32 switches) {
  std::lock_guard<std::mutex> lk(g_cr_sem);
  if (node < 0 || node > g_cr.nodes || (!values && node != 0)) return -1;
  if (node == 0 || !g_cr.distribution[node]) return 0;
  const int n = slots < 4 ? slots : 4;
  for (int i = 0; i < n; ++i) {
    const u16 c = values[i], d = g_cr.last_coin[node][i];
    if (c < 0x4000 && d < 0x4000 && (c & 0xFF) != (d & 0xFF)) {
      // Only the low byte counts, and the mask carries it over a wrap: from 0xFE to 0x01 is 3
      // coins.
      const int coins = (c - d) & 0xFF;
      const int credits = add_coin(player_of(node, i), coins * coin_rate(i));
      // Coins are booked even when they earned no credit. Node 2 starts at chute 2, so its slots 0
      // and 1 land on chutes 2 and 3.
      book_add_coin(node == 2 ? i + 2 : i, u32(coins), u32(credits));
      if ((c & 0xFF) == 0) push_event(1, u32(node), u32(i + 1), u32(c & 0xFF00));
    }
    // Stored even when out of range, so the next valid reading becomes a new baseline instead of a
    // jump in coins.
    g_cr.last_coin[node][i] = c;
  }
  for (int i = 0; i < 4; ++i) {
    if (switches & (1u << (4 + i))) {
      // Fires once, on the seventh update in a row with the switch on; the count then stays at 7
      // until release, so holding the switch earns nothing more.
      if (g_cr.hold[i] < 7 && ++g_cr.hold[i] == 7) book_add_service(u32(add_service(i, 1)));
    } else {
      g_cr.hold[i] = 0;
    }
  }
  return 0;
}

int kxCreditGetPlayer(int node, int slot) {
  std::lock_guard<std::mutex> lk(g_cr_sem);
  return player_of(node, slot);
}

int kxCreditGetCoinRate(int slot) {
  std::lock_guard<std::mutex> lk(g_cr_sem);
  return coin_rate(slot);
}

int kxCreditAddCoin(int player, int units) {
  std::lock_guard<std::mutex> lk(g_cr_sem);
  return add_coin(player, units);
}

int kxCreditAddService(int player, int credits) {
  std::lock_guard<std::mutex> lk(g_cr_sem);
  return add_service(player, credits);
}

int kxCreditBookAddCoin(int chute, u32 coins, u32 credits) {
  std::lock_guard<std::mutex> lk(g_cr_sem);
  return book_add_coin(chute, coins, credits);
}

int kxCreditBookAddService(u32 credits) {
  std::lock_guard<std::mutex> lk(g_cr_sem);
  return book_add_service(credits);
}

int kxCreditGetStatus(int player, int idx) {
  std::lock_guard<std::mutex> lk(g_cr_sem);
  return status_of(player, idx);
}

// Takes the cost as well as testing it, so call it once per purchase; kxCreditGetStatus tests
// without charging. The status of 2 guarantees that the subtraction can't go below 0.
int kxCreditIsEnough(int player, int idx) {
  std::lock_guard<std::mutex> lk(g_cr_sem);
  if (status_of(player, idx) != 2) return 0;
  if (g_cr.config.Operation != 1) {
    KX_CREDIT_PDATA& p = g_cr.data.Player[g_cr.config.ChuteType == 0 ? 0 : player];
    p.CoinsInRow = 0;
    p.Credit = u8(p.Credit - g_cr.config.Cost[idx]);
    g_cr.modified[KX_CREDIT_MOD_DATA] = true;
  }
  return 1;
}

// 0 means the queue is empty.
int kxCreditGetSound() {
  std::lock_guard<std::mutex> lk(g_cr_sem);
  if (g_cr.sound_rd == g_cr.sound_wr) return 0;
  int c = g_cr.sound[g_cr.sound_rd];
  g_cr.sound_rd = (g_cr.sound_rd + 1) % 16;
  return c;
}

int kxCreditSetSound(int code) {
  std::lock_guard<std::mutex> lk(g_cr_sem);
  return push_sound(code);
}

const KX_CREDIT_EVENT* kxCreditGetEvent() {
  std::lock_guard<std::mutex> lk(g_cr_sem);
  if (g_cr.event_rd == g_cr.event_wr) return nullptr;
  g_cr.taken = g_cr.event[g_cr.event_rd];
  g_cr.event_rd = (g_cr.event_rd + 1) % 16;
  return &g_cr.taken;
}

int kxCreditSetEvent(u32 command, u32 d0, u32 d1, u32 d2) {
  std::lock_guard<std::mutex> lk(g_cr_sem);
  return push_event(command, d0, d1, d2);
}

// With Base 2, credit 3 and remainder 1 give "3 1/2", and no credit gives "0/2"; with Base 1 only
// the number and a space appear. The text is overwritten by the next call, and is null when
// Operation is 1.
const char* kxCreditGetCreditString(int player) {
  std::lock_guard<std::mutex> lk(g_cr_sem);
  const KX_CREDIT_CONFIG& cf = g_cr.config;
  if (cf.Operation == 1) return nullptr;
  const KX_CREDIT_PDATA& p = g_cr.data.Player[cf.ChuteType == 0 ? 0 : clamp_player(player)];
  int n = 0;
  g_cr.text[0] = 0;
  if (p.Base < 2 || p.Credit != 0) n = std::snprintf(g_cr.text, sizeof g_cr.text, "%d ", p.Credit);
  if (p.Base >= 2 && (p.Credit == 0 || p.Remain != 0))
    std::snprintf(g_cr.text + n, sizeof g_cr.text - size_t(n), "%d/%d", p.Remain, p.Base);
  return g_cr.text;
}

int kxCreditLoadConfig(KX_CREDIT_CONFIG* copy) {
  if (!copy) return -1;
  std::lock_guard<std::mutex> lk(g_cr_sem);
  *copy = g_cr.config;
  return 0;
}

int kxCreditLoadData(KX_CREDIT_DATA* copy) {
  if (!copy) return -1;
  std::lock_guard<std::mutex> lk(g_cr_sem);
  int n = g_cr.config.Players > 4 ? 4 : g_cr.config.Players;
  // Entries past the configured player count are left untouched in the caller's copy.
  std::memcpy(copy, &g_cr.data, size_t(n) * sizeof(KX_CREDIT_PDATA));
  return 0;
}

int kxCreditLoadBookkeeping(KX_CREDIT_BOOKKEEPING* copy) {
  if (!copy) return -1;
  std::lock_guard<std::mutex> lk(g_cr_sem);
  *copy = g_cr.book;
  return 0;
}
