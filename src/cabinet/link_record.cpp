#include "cabinet/link_record.h"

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
    for (size_t i = 0; i < sizeof(T); ++i) raw[i] = b[at + int(i)];
    std::memcpy(&v, raw, sizeof(T));
  }
};

template <class IO, class T, size_t N>
void arr(IO& io, int at, T (&a)[N]) {
  for (size_t i = 0; i < N; ++i) io.f(at + int(i * sizeof(T)), a[i]);
}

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
  io.f(COMM_CRC_OFFSET, r.crc);  // bytes 384..507 are the reserve, always 0
}

template <class T>
T clamp(T v, T lo, T hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

}  // namespace

static_assert(TRAIL_STAGE_MAX == 32, "the trail holds 32 stages on the wire");

void encode_commdata(const CommData& rec, u8 out[COMM_DATA_SIZE]) {
  std::memset(out, 0, COMM_DATA_SIZE);
  CommData r = rec;
  Writer w{out};
  walk(w, r);
  const u32 crc = calc_crc32(out, COMM_CRC_OFFSET);
  w.f(COMM_CRC_OFFSET, crc);
}

bool decode_commdata(const u8* bytes, int len, CommData* rec) {
  if (!bytes || len != COMM_DATA_SIZE || !rec) return false;
  CommData r{};
  Reader rd{bytes};
  walk(rd, r);
  if (r.crc != calc_crc32(bytes, COMM_CRC_OFFSET)) return false;
  *rec = r;
  return true;
}

void clamp_commdata(CommData* r) {
  r->nb_down = clamp<i32>(r->nb_down, 0, COMM_DOWN_MAX);
  r->nb_hit_enemy = clamp<i32>(r->nb_hit_enemy, 0, COMM_HIT_MAX);
  r->nb_shot_missile = clamp<i32>(r->nb_shot_missile, 0, COMM_MISSILE_MAX);
  r->name[3] = 0;
  r->trail.start = clamp<i8>(r->trail.start, 0, TRAIL_STAGE_MAX - 1);
  r->trail.past = clamp<i8>(r->trail.past, 0, TRAIL_STAGE_MAX - 1);
  for (TrailStage& s : r->trail.stage)
    if (s.id < 0 || s.id >= STAGE_ID_MAX) s = TrailStage{};
}

UD32 get_req_value(const LinkGame& g, i32 cmd, UD32* value, UD32 param) {
  u32 v = 0;
  if (cmd >= 1 && cmd <= 10) {
    if (!g.score_word || !g.score_word(cmd, &v)) v = 0;
  } else if (cmd == 11) {
    v = g.enemy_damage ? g.enemy_damage(i32(param)) : 0;
  } else if (cmd == 12) {
    if (param > 199 || !g.ranking_word || !g.ranking_word(i32(param), &v)) v = 0;
  }
  if (value) *value = v;
  return v;
}
