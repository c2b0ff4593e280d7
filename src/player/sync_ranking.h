// The team ranking exchange: the resident task "SYRD" sends the 800-byte
// team table one byte a frame through the link's ranking sync word, fetches
// the partner's (a second after start, every 300 s, at once when it says its
// table changed), checks it and merges the new rows into the stored table.
#pragma once
#include "core/types.h"
#include "io/backup.h"

// The sync word: tag << 24 | offset << 8 | byte.
enum : u32 {
  SYRD_TAG_NONE = 0x00,
  SYRD_TAG_REQUEST = 0x88,
  SYRD_TAG_CRC1 = 0x22,
  SYRD_TAG_TABLE = 0x11,
  SYRD_TAG_CRC2 = 0x33,
  SYRD_TAG_END = 0xFF,
  SYRD_TAG_UPDATED = 0xEE,
};
enum : int { SYRD_TABLE_BYTES = 800, SYRD_ROWS = 20 };
constexpr u32 sync_word(u32 tag, u32 offset, u32 byte) { return tag << 24 | (offset & 0xFFFF) << 8 | (byte & 0xFF); }

typedef struct tag_SyncRanking {
  i32 step;
  u32 offset;
  u32 crc;
  i32 send_mode;
  i32 recv_mode;
  i32 recv_flag;  // 1 table, 2 first CRC, 4 second CRC complete
  i32 timeout;
  i32 retry;
  i32 sync_intvl;
  bool disable;
  bool notify_updated;
  RankingScore score_team[SYRD_ROWS];
  u32 crc1, crc2;
  bool received;
  bool recv_score[SYRD_TABLE_BYTES];
  bool recv_crc1[4], recv_crc2[4];
  bool recv_updated;
  bool recv_terminated;
  u32 sync_ranking_value;
} SyncRanking;

// Where a sync work keeps its table: the stored ranking, or a test's own.
struct SyncRankingStore {
  void* ctx;
  bool (*read)(void* ctx, Ranking* out);
  // The merged ranking with new rows: stored and saved.
  void (*write)(void* ctx, const Ranking* in);
  int seat;    // 0 puts its own row first on equal points, 1 the partner's
  bool silent;  // the test mode: nothing sent or received
};

void entry_task_sync_ranking();
bool get_sync_ranking_value(u32* value);
bool set_sync_ranking_value(u32 value);
void set_sync_ranking_disable();
void notify_ranking_updated();

// The work's parts, for the task and for tests running two side by side.
void init_sync_ranking(SyncRanking* w);
void apply_sync_ranking(SyncRanking* w, u32 value);
void ctrl_sync_ranking(SyncRanking* w, const SyncRankingStore& store);
// A received row fit to store: a team or single state, 0..5 titles of
// -1..72 and both names ended within their 8 bytes.
bool is_sync_row_sound(const RankingScore& r);
// Merges away into home (both highest points first); returns the new rows.
int marge_ranking_score(RankingScore* home, const RankingScore* away, int seat);
