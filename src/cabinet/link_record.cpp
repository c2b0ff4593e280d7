/*
 * Turns a CommData into its 512 wire bytes and back, and works out from a record where a cabinet
 * is in its game. Encoding and decoding share one table of offsets, walk(), run with a Writer or a
 * Reader, and a CRC over all bytes before the last four decides whether a received record is
 * accepted. Decoding checks only length and CRC, so clamp_commdata must follow before counts,
 * indices or the name are used. The point functions pack, unpack, compare and describe a
 * LinkPoint, and get_req_value answers a partner's request through the LinkGame hooks.
 */
#include "cabinet/link_record.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "core/prjutil.h"

namespace {

// One walk over the fields at their wire offsets serves both directions, so
// the writer and the reader cannot drift apart.
struct Writer {
  u8* b;
  template <class T>
  void f(int at, const T& v) {
    static_assert(std::is_arithmetic<T>::value, "scalar fields only");
    u8 raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    // The value goes through u64 bits so that floats and integers take the same path: a u32 of
    // 0x11223344 is stored as 44 33 22 11.
    u64 bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i) bits |= u64(raw[i]) << (8 * i);  // host is little-endian
    for (size_t i = 0; i < sizeof(T); ++i) b[at + int(i)] = u8(bits >> (8 * i));
  }
};
struct Reader {
  const u8* b;
  template <class T>
  void f(int at, T& v) {
    static_assert(std::is_arithmetic<T>::value, "scalar fields only");
    u8 raw[sizeof(T)];
    // Copying byte by byte lets a field be read at any offset, whatever the alignment of the
    // receive buffer.
    for (size_t i = 0; i < sizeof(T); ++i) raw[i] = b[at + int(i)];
    std::memcpy(&v, raw, sizeof(T));
  }
};

// Elements lie back to back from at: pos at 68 with three floats takes 68, 72 and 76, and ends
// where rot begins at 80.
template <class IO, class T, size_t N>
void arr(IO& io, int at, T (&a)[N]) {
  for (size_t i = 0; i < N; ++i) io.f(at + int(i * sizeof(T)), a[i]);
}

// These offsets are the format itself. Moving one changes what a linked cabinet reads, and a new
// field must not overlap its neighbours.
template <class IO, class R>
void walk(IO& io, R& r) {
  io.f(0, r.id);
  io.f(4, r.flag);
  io.f(8, r.timestamp);
  io.f(12, r.synctime);
  io.f(16, r.stat);
  arr(io, 20, r.reply);
  io.f(28, r.latency);
  io.f(29, r.cabinet);
  io.f(30, r.stage);
  io.f(31, r.stage_id);
  io.f(32, r.stage_id_next);
  io.f(33, r.route);
  io.f(34, r.machine_id);
  io.f(35, r.game_level);
  io.f(36, r.remains);
  io.f(37, r.stage_winner);
  io.f(38, r.main_mode);
  io.f(39, r.adv_count);
  io.f(40, r.vital);
  io.f(41, r.damage);
  io.f(42, r.damage_factor);
  io.f(43, r.player_state);
  io.f(44, r.proceed);
  io.f(48, r.counter);
  arr(io, 52, r.analog);
  io.f(64, r.switch_stat);
  arr(io, 68, r.pos);
  arr(io, 80, r.rot);
  arr(io, 92, r.spd);
  arr(io, 104, r.trip);
  arr(io, 116, r.cam_pos);
  io.f(128, r.speed_ratio);
  arr(io, 132, r.rival_ofs);
  arr(io, 144, r.rival_rot);
  io.f(156, r.nb_down);
  arr(io, 160, r.down);
  io.f(176, r.nb_hit_enemy);
  arr(io, 180, r.hit_enemy);
  arr(io, 196, r.hit_factor);
  arr(io, 200, r.hit_damage);
  io.f(204, r.nb_shot_missile);
  arr(io, 208, r.shot_missile);
  io.f(240, r.timing);
  io.f(244, r.score_total);
  io.f(248, r.shootdown_total);
  io.f(252, r.combo_max);
  io.f(254, r.enemies);
  io.f(256, r.shootdown);
  io.f(258, r.dummy);
  io.f(260, r.trail.start);
  io.f(261, r.trail.past);
  // Each stage takes two bytes, id then stat. Stage 31 lands on 324 and 325, so the trail ends
  // before playtime_total at 328.
  for (int i = 0; i < TRAIL_STAGE_MAX; ++i) {
    io.f(262 + 2 * i, r.trail.stage[i].id);
    io.f(263 + 2 * i, r.trail.stage[i].stat);
  }
  io.f(328, r.playtime_total);
  io.f(332, r.playtime);
  arr(io, 336, r.name);
  io.f(340, r.score_split);
  io.f(344, r.req_cmd);
  io.f(346, r.ack_cmd);
  io.f(348, r.req_param);
  io.f(352, r.ack_value);
  io.f(356, r.ack_param);
  io.f(360, r.mission_status);
  io.f(364, r.mission_elapsed);
  io.f(368, r.skip_autoscene);
  io.f(372, r.sync_ranking_value);
  io.f(376, r.timing2);
  io.f(380, r.sync_stat);
  io.f(384, r.game_point);
  io.f(COMM_CRC_OFFSET, r.crc);  // bytes 388..507 are the reserve, always 0
}

template <class T>
T clamp(T v, T lo, T hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

}  // namespace

static_assert(TRAIL_STAGE_MAX == 32, "the trail holds 32 stages on the wire");

void encode_commdata(const CommData& rec, u8 out[COMM_DATA_SIZE]) {
  // Clears the gaps between fields and the reserve, so that the CRC covers known bytes.
  std::memset(out, 0, COMM_DATA_SIZE);
  CommData r = rec;
  Writer w{out};
  walk(w, r);
  // Must come after the walk, which has put every field in place. The walk also wrote the old crc
  // field, but that lies outside the summed bytes and is replaced here.
  const u32 crc = calc_crc32(out, COMM_CRC_OFFSET);
  w.f(COMM_CRC_OFFSET, crc);
}

bool decode_commdata(const u8* bytes, int len, CommData* rec) {
  if (!bytes || len != COMM_DATA_SIZE || !rec) return false;
  // Decoded into a local, so *rec keeps its old contents when the CRC does not match.
  CommData r{};
  Reader rd{bytes};
  walk(rd, r);
  if (r.crc != calc_crc32(bytes, COMM_CRC_OFFSET)) return false;
  *rec = r;
  return true;
}

void clamp_commdata(CommData* r) {
  // A count of 9 becomes 4 and -1 becomes 0, so loops over these arrays stay inside them.
  r->nb_down = clamp<i32>(r->nb_down, 0, COMM_DOWN_MAX);
  r->nb_hit_enemy = clamp<i32>(r->nb_hit_enemy, 0, COMM_HIT_MAX);
  r->nb_shot_missile = clamp<i32>(r->nb_shot_missile, 0, COMM_MISSILE_MAX);
  r->name[3] = 0;
  r->trail.start = clamp<i8>(r->trail.start, 0, TRAIL_STAGE_MAX - 1);
  r->trail.past = clamp<i8>(r->trail.past, 0, TRAIL_STAGE_MAX - 1);
  // An entry with an unknown stage id is replaced whole, so its stat does not outlive it.
  for (TrailStage& s : r->trail.stage)
    if (s.id < 0 || s.id >= STAGE_ID_MAX) s = TrailStage{};
}

// The status bits that place a cabinet in its game.
enum : u32 {
  PT_IN_PLAY = 0x20, PT_OVER = 0x100, PT_CLEARED = 0x80000, PT_ALL_CLEAR = 0x100000,
};

LinkPoint link_point_of_fields(const CommData& r) {
  // The end is tested first, so it wins even while the in-play bit is still set.
  if (r.stat & (PT_ALL_CLEAR | PT_OVER)) return {LINK_POINT_END, 0, 0, -1};
  if (!(r.stat & PT_IN_PLAY)) return {LINK_POINT_OUT, 0, 0, -1};
  if (!(r.stat & PT_CLEARED)) return {LINK_POINT_FLYING, r.stage, r.stage_id, -1};
  // The next stage's id is the current one's until the connection chooses it.
  const bool chosen = r.stage_id_next >= 0 && r.stage_id_next != r.stage_id;
  return {LINK_POINT_BETWEEN, r.stage, r.stage_id, chosen ? r.stage_id_next : i8(-1)};
}

// A zero word means the sender told no point, hence the fall back to the fields. A kind above
// LINK_POINT_END becomes NONE, which meets nothing.
LinkPoint link_point(const CommData& r) {
  if (r.game_point == 0) return link_point_of_fields(r);
  const u8 kind = u8(r.game_point);
  if (kind > LINK_POINT_END) return {LINK_POINT_NONE, 0, 0, -1};
  return {kind, i8(r.game_point >> 8), i8(r.game_point >> 16), i8(r.game_point >> 24)};
}

u32 link_point_word(LinkPoint p) {
  // The u8 casts keep a negative value in its own byte: stage -1 would otherwise set all the bits
  // above it. Flying in stage 3, id 12, next -1 packs to 0xFF0C0302.
  return u32(p.kind) | u32(u8(p.stage)) << 8 | u32(u8(p.stage_id)) << 16 | u32(u8(p.next_id)) << 24;
}

bool link_points_meet(LinkPoint a, LinkPoint b) {
  // Tested before OUT, so an untold point does not meet even a cabinet out of play.
  if (a.kind == LINK_POINT_NONE || b.kind == LINK_POINT_NONE) return false;
  if (a.kind == LINK_POINT_OUT || b.kind == LINK_POINT_OUT) return true;
  if (a.kind != b.kind) return false;
  if (a.kind == LINK_POINT_END) return true;
  if (a.stage != b.stage || a.stage_id != b.stage_id) return false;
  // Between stages both must have chosen the same next stage; two cabinets still at -1 do not
  // meet.
  return a.kind == LINK_POINT_FLYING || (a.next_id >= 0 && a.next_id == b.next_id);
}

void link_point_text(LinkPoint p, char* out, int size) {
  switch (p.kind) {
    case LINK_POINT_FLYING:
      std::snprintf(out, size_t(size), "in stage %d id %d", p.stage, p.stage_id);
      return;
    case LINK_POINT_BETWEEN:
      std::snprintf(out, size_t(size), "between stage %d id %d and id %d", p.stage, p.stage_id, p.next_id);
      return;
    case LINK_POINT_END:
      std::snprintf(out, size_t(size), "at the end");
      return;
    case LINK_POINT_OUT:
      std::snprintf(out, size_t(size), "out of play");
      return;
    default:
      std::snprintf(out, size_t(size), "nowhere");
      return;
  }
}

// Gives the answer both as the result and through value, which may be null. A null or failing hook
// yields 0.
UD32 get_req_value(const LinkGame& g, i32 cmd, UD32* value, UD32 param) {
  u32 v = 0;
  if (cmd >= 1 && cmd <= 10) {
    if (!g.score_word || !g.score_word(cmd, &v)) v = 0;
  } else if (cmd == 11) {
    v = g.enemy_damage ? g.enemy_damage(i32(param)) : 0;
  } else if (cmd == 12) {
    // param is unsigned, so this one test also turns away a negative index sent as a large number.
    if (param > 199 || !g.ranking_word || !g.ranking_word(i32(param), &v)) v = 0;
  }
  if (value) *value = v;
  return v;
}
