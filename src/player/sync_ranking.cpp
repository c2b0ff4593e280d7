#include "player/sync_ranking.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/debug.h"
#include "core/main.h"
#include "core/prjutil.h"
#include "core/system.h"
#include "core/task.h"
#include "player/player.h"

namespace {

constexpr u32 kUid = fourcc('S', 'Y', 'R', 'D');
constexpr int kHonorMax = 5, kTitleMax = 72;

static_assert(sizeof(Ranking::score_team) == SYRD_TABLE_BYTES, "the team table is 800 bytes");

SyncRanking* task_work() {
  THD t = find_task_uid(kUid);
  return t ? static_cast<SyncRanking*>(get_task_work(t)) : nullptr;
}

const u8* bytes_of(const RankingScore* t) { return reinterpret_cast<const u8*>(t); }
u32 table_crc(const RankingScore* t) { return calc_crc32(t, SYRD_TABLE_BYTES); }
u8 crc_byte(u32 crc, u32 i) { return u8(crc >> (8 * i)); }

bool read_team(const SyncRankingStore& s, RankingScore* out) {
  Ranking r{};
  if (!s.read || !s.read(s.ctx, &r)) return false;
  std::memcpy(out, r.score_team, sizeof r.score_team);
  return true;
}

bool name_ended(const char* n) { return std::memchr(n, 0, 8) != nullptr; }

bool same_entry(const RankingScore& a, const RankingScore& b) {
  return std::strncmp(a.name[0], b.name[0], 8) == 0 && std::strncmp(a.name[1], b.name[1], 8) == 0 &&
         a.honor_num == b.honor_num && std::memcmp(a.honor, b.honor, sizeof a.honor) == 0 &&
         std::memcmp(a.machine, b.machine, sizeof a.machine) == 0;
}

// An away row that home already holds among its rows of the same points.
bool held_at_home(const RankingScore* home, const RankingScore& a) {
  for (int i = 0; i < SYRD_ROWS; ++i)
    if (home[i].points == a.points && same_entry(home[i], a)) return true;
  return false;
}

bool all_marked(const bool* marks, int n) { return std::all_of(marks, marks + n, [](bool b) { return b; }); }

// The received table against both received CRCs and the row check; when it
// holds, its new rows go into the stored table.
bool take_received(SyncRanking* w, const SyncRankingStore& s) {
  if (table_crc(w->score_team) != w->crc1 || w->crc2 != w->crc1) return false;
  for (const RankingScore& r : w->score_team)
    if (!is_sync_row_sound(r)) return false;
  Ranking r{};
  if (!s.read || !s.read(s.ctx, &r)) return false;
  const int rows = marge_ranking_score(r.score_team, w->score_team, s.seat);
  if (rows > 0 && s.write) s.write(s.ctx, &r);
  log_tracef(1, "ranking sync: partner's table taken, %d new rows\n", rows);
  return true;
}

bool run_receiver(SyncRanking* w, const SyncRankingStore& s) {
  if (w->notify_updated) {
    w->sync_ranking_value = sync_word(SYRD_TAG_UPDATED, 0, 0);
    return true;
  }
  if (w->recv_updated) w->recv_mode = 1;
  switch (w->recv_mode) {
    case 0:
      if (w->sync_intvl <= 0) w->recv_mode = 1;
      return false;
    case 1:
      w->retry = 5;
      [[fallthrough]];
    case 2:
      std::fill(std::begin(w->recv_score), std::end(w->recv_score), false);
      std::fill(std::begin(w->recv_crc1), std::end(w->recv_crc1), false);
      std::fill(std::begin(w->recv_crc2), std::end(w->recv_crc2), false);
      w->sync_ranking_value = sync_word(SYRD_TAG_REQUEST, 0, 0);
      w->recv_flag = 0;
      w->timeout = sec2frm(120.0f);
      w->recv_mode = 3;
      return true;
    case 3:
      if (all_marked(w->recv_score, SYRD_TABLE_BYTES)) w->recv_flag |= 1;
      if (all_marked(w->recv_crc1, 4)) w->recv_flag |= 2;
      if (all_marked(w->recv_crc2, 4)) w->recv_flag |= 4;
      if (w->recv_flag == 7) {
        w->recv_mode = 4;
      } else {
        if (w->recv_terminated) w->timeout = sec2frm(0.5f);
        if (w->timeout <= 0) w->recv_mode = 5;
      }
      return false;
    case 4:
      w->recv_mode = take_received(w, s) ? 6 : 5;
      return false;
    case 5:
      w->retry -= 1;
      w->recv_mode = w->retry >= 1 ? 2 : 6;
      return false;
    default:
      w->recv_mode = 0;
      w->sync_intvl = sec2frm(300.0f);
      return false;
  }
}

void run_sender(SyncRanking* w, const SyncRankingStore& s) {
  RankingScore table[SYRD_ROWS] = {};
  if (!read_team(s, table)) return;
  switch (w->send_mode) {
    case 1:
      w->send_mode = 2;
      return;
    case 2:
      w->crc = table_crc(table);
      w->offset = 0;
      w->send_mode = 3;
      [[fallthrough]];
    case 3:
      w->sync_ranking_value = sync_word(SYRD_TAG_CRC1, w->offset, crc_byte(w->crc, w->offset));
      if (++w->offset >= 4) w->send_mode = 4;
      return;
    case 4:
      w->offset = 0;
      w->send_mode = 5;
      [[fallthrough]];
    case 5:
      w->sync_ranking_value = sync_word(SYRD_TAG_TABLE, w->offset, bytes_of(table)[w->offset]);
      if (++w->offset >= SYRD_TABLE_BYTES) w->send_mode = 6;
      return;
    case 6:
      w->crc = table_crc(table);
      w->offset = 0;
      w->send_mode = 7;
      [[fallthrough]];
    case 7:
      w->sync_ranking_value = sync_word(SYRD_TAG_CRC2, w->offset, crc_byte(w->crc, w->offset));
      if (++w->offset >= 4) w->send_mode = 8;
      return;
    case 8:
      w->sync_ranking_value = sync_word(SYRD_TAG_END, 0, 0);
      w->send_mode = 0;
      return;
    default:
      return;
  }
}

bool read_backup(void*, Ranking* out) { return get_backup_ranking(out) >= 0; }
void write_backup(void*, const Ranking* in) {
  set_backup_ranking(in);
  save_user_backup();
}

void init_task(void* work) { init_sync_ranking(static_cast<SyncRanking*>(work)); }
void ctrl_task(void* work) {
  const SyncRankingStore store{nullptr, read_backup, write_backup, get_current_player(), is_test_mode()};
  ctrl_sync_ranking(static_cast<SyncRanking*>(work), store);
}

}  // namespace

void init_sync_ranking(SyncRanking* w) {
  new (w) SyncRanking{};
  w->sync_intvl = sec2frm(1.0f);
}

void entry_task_sync_ranking() {
  THD t = open_user_task(kUid, int(sizeof(SyncRanking)), TASK_PRIO_06);
  if (t) set_task_func(t, init_task, ctrl_task, nullptr, nullptr);
}

bool get_sync_ranking_value(u32* value) {
  const SyncRanking* w = task_work();
  if (!w) return false;
  if (value) *value = w->sync_ranking_value;
  return true;
}

bool set_sync_ranking_value(u32 value) {
  SyncRanking* w = task_work();
  if (!w) return false;
  apply_sync_ranking(w, value);
  return true;
}

void set_sync_ranking_disable() {
  if (SyncRanking* w = task_work()) w->disable = true;
}

void notify_ranking_updated() {
  if (SyncRanking* w = task_work()) w->notify_updated = true;
}

void apply_sync_ranking(SyncRanking* w, u32 value) {
  const u32 tag = value >> 24, offset = (value >> 8) & 0xFFFF;
  const u8 byte = u8(value);
  w->received = true;
  switch (tag) {
    case SYRD_TAG_TABLE:
      if (offset >= SYRD_TABLE_BYTES) return;
      reinterpret_cast<u8*>(w->score_team)[offset] = byte;
      w->recv_score[offset] = true;
      return;
    case SYRD_TAG_CRC1:
    case SYRD_TAG_CRC2: {
      if (offset >= 4) return;
      u32& crc = tag == SYRD_TAG_CRC1 ? w->crc1 : w->crc2;
      crc = (crc & ~(0xFFu << (8 * offset))) | u32(byte) << (8 * offset);
      (tag == SYRD_TAG_CRC1 ? w->recv_crc1 : w->recv_crc2)[offset] = true;
      return;
    }
    case SYRD_TAG_REQUEST:
      w->send_mode = 1;
      return;
    case SYRD_TAG_UPDATED:
      w->recv_updated = true;
      return;
    case SYRD_TAG_END:
      w->recv_terminated = true;
      return;
    case SYRD_TAG_NONE:
      w->received = false;
      return;
    default:
      return;
  }
}

void ctrl_sync_ranking(SyncRanking* w, const SyncRankingStore& store) {
  if (w->timeout > 0) --w->timeout;
  if (w->sync_intvl > 0) --w->sync_intvl;
  w->sync_ranking_value = 0;
  if (!store.silent) {
    const bool worded = !w->disable && run_receiver(w, store);
    if (!worded) run_sender(w, store);
  }
  w->recv_updated = w->recv_terminated = w->disable = w->notify_updated = false;
}

bool is_sync_row_sound(const RankingScore& r) {
  const int st = r.state & 0x7F;
  if (st != 1 && st != 2) return false;
  if (r.honor_num < 0 || r.honor_num > kHonorMax) return false;
  for (i8 h : r.honor)
    if (h < -1 || h > kTitleMax) return false;
  return name_ended(r.name[0]) && name_ended(r.name[1]);
}

// On equal points seat 0 puts its own row first and seat 1 the partner's, so
// both cabinets order ties alike; an away row home already holds at those
// points is not taken again, whichever order the two tables keep ties in.
int marge_ranking_score(RankingScore* home, const RankingScore* away, int seat) {
  RankingScore out[SYRD_ROWS];
  int i = 0, j = 0, taken = 0;
  for (int k = 0; k < SYRD_ROWS; ++k) {
    while (j < SYRD_ROWS && held_at_home(home, away[j])) ++j;
    bool from_away;
    if (j >= SYRD_ROWS)
      from_away = false;
    else if (i >= SYRD_ROWS)
      from_away = true;
    else if (away[j].points != home[i].points)
      from_away = away[j].points > home[i].points;
    else
      from_away = seat == 1;
    if (from_away) {
      out[k] = away[j++];
      ++taken;
    } else {
      out[k] = home[i++];
    }
  }
  std::memcpy(home, out, sizeof out);
  return taken;
}
