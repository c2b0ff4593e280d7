// Credit library: coin counts and service presses into credits per player,
// coin bookkeeping, coin sounds and coin-counter events.
#pragma once
#include "core/types.h"

// Holds the settings; kxCreditInit replaces the whole set with defaults if one value is out of
// range.
struct KX_CREDIT_CONFIG {
  u8 MaxCredit;
  u8 MaxService;
  u8 Players;
  // 0 pools the credit on player 0 for status and spending; 1 keeps it per player.
  u8 ChuteType;
  // With ChuteType 1, 0 makes one service press credit every player, 1 only the presser's.
  u8 ServiceType;
  u8 Rsv05;
  u8 Preset;
  // 1 makes every cost count as met and stops credits being added.
  u8 Operation;
  u8 CoinRate[2];
  u8 BonusAdder;
  // Units needed for one credit.
  u8 CreditRate;
  // Prices in credits, chosen by the index passed to kxCreditGetStatus and kxCreditIsEnough.
  u8 Cost[8];
  u8 Rsv14[12];
};
static_assert(sizeof(KX_CREDIT_CONFIG) == 32, "credit configuration is 32 bytes");

struct KX_CREDIT_PDATA {
  u8 Credit;
  // Units left over below one credit.
  u8 Remain;
  // Copy of CreditRate, shown as the denominator in the credit string.
  u8 Base;
  u8 CoinsInRow;
  u8 ServicesInRow;
};
struct KX_CREDIT_DATA {
  KX_CREDIT_PDATA Player[4];
};
static_assert(sizeof(KX_CREDIT_DATA) == 20, "credit data is 20 bytes");

// Running totals that stop at 0xFFFFFFFF instead of wrapping.
struct KX_CREDIT_BOOKKEEPING {
  u32 CoinChute[4];
  u32 TotalCoin;
  u32 CoinCredit;
  u32 ServiceCredit;
  u32 TotalCredit;
  u8 Rsv[32];
};
static_assert(sizeof(KX_CREDIT_BOOKKEEPING) == 64, "credit bookkeeping is 64 bytes");

struct KX_CREDIT_EVENT {
  u32 Command;  // 1 coin decrement
  u32 Data[3];  // credit node, coin slot from 1, count
};

// Indices of the change flags read by kxCreditIsModified.
enum { KX_CREDIT_MOD_CONFIG = 0, KX_CREDIT_MOD_DATA = 1, KX_CREDIT_MOD_BOOKKEEPING = 2 };

int kxCreditInit(const KX_CREDIT_CONFIG* config, const KX_CREDIT_DATA* data, const KX_CREDIT_BOOKKEEPING* bk);
int kxCreditExit();
int kxCreditClear();
int kxCreditClearRemain(const void* all);
int kxCreditSetDistribution(u8 node1, u8 node2);
bool kxCreditIsValidConfig(const KX_CREDIT_CONFIG* config);
bool kxCreditIsPresetConfig(const KX_CREDIT_CONFIG* config);
bool kxCreditIsModified(int kind);
int kxCreditUpdate(int node, int slots, const u16* values, u32 switches);
int kxCreditGetPlayer(int node, int slot);
int kxCreditGetCoinRate(int slot);
int kxCreditAddCoin(int player, int units);
int kxCreditAddService(int player, int credits);
int kxCreditBookAddCoin(int chute, u32 coins, u32 credits);
int kxCreditBookAddService(u32 credits);
int kxCreditGetStatus(int player, int cost_index);
int kxCreditIsEnough(int player, int cost_index);
int kxCreditGetSound();
int kxCreditSetSound(int code);
// Null when no event waits; the result is overwritten by the next successful call.
const KX_CREDIT_EVENT* kxCreditGetEvent();
int kxCreditSetEvent(u32 command, u32 data0, u32 data1, u32 data2);
const char* kxCreditGetCreditString(int player);
int kxCreditLoadConfig(KX_CREDIT_CONFIG* copy);
int kxCreditLoadData(KX_CREDIT_DATA* copy);
int kxCreditLoadBookkeeping(KX_CREDIT_BOOKKEEPING* copy);
