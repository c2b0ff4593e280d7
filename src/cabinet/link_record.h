// The 512-byte record two linked cabinets exchange every frame: its fields,
// its wire form (little-endian, at fixed offsets, CRC over bytes 0..507) and
// the game side that fills the own record and takes the rival's.
#pragma once
#include "core/types.h"
#include "mode/game.h"

typedef u32 UD32;

enum {
  COMM_DATA_SIZE = 512,
  COMM_CRC_OFFSET = 508,
  COMM_DOWN_MAX = 4,
  COMM_HIT_MAX = 4,
  COMM_MISSILE_MAX = 8,
};

typedef struct tag_CommData {
  i32 id, flag;
  u32 timestamp, synctime, stat;
  u32 reply[2];
  u8 latency;
  i8 cabinet, stage, stage_id, stage_id_next, route, machine_id, game_level, remains, stage_winner,
      main_mode;
  u8 adv_count, vital, damage;
  i8 damage_factor, player_state;
  float proceed, counter, analog[3];
  u32 switch_stat;
  float pos[3], rot[3], spd[3], trip[3], cam_pos[3];
  float speed_ratio, rival_ofs[3], rival_rot[3];
  i32 nb_down, down[4], nb_hit_enemy, hit_enemy[4];
  i8 hit_factor[4], hit_damage[4];
  i32 nb_shot_missile, shot_missile[8];
  i32 timing;
  u32 score_total, shootdown_total;
  i16 combo_max, enemies, shootdown, dummy;
  TrailInfo trail;
  u32 playtime_total, playtime;
  char name[4];
  u32 score_split;
  i16 req_cmd, ack_cmd;
  UD32 req_param, ack_value, ack_param;
  i32 mission_status, mission_elapsed, skip_autoscene;
  u32 sync_ranking_value, timing2, sync_stat;
  u32 game_point;  // where the sender is in its game (LinkPoint), in full and reduced records
  u32 crc;
} CommData;

// Writes the wire form and its CRC (the crc field of rec is not read).
void encode_commdata(const CommData& rec, u8 out[COMM_DATA_SIZE]);
// Reads a wire record: false unless it is exactly 512 bytes with a good CRC.
bool decode_commdata(const u8* bytes, int len, CommData* rec);
// Peer counts and texts brought into range before anything uses them: the
// counts to their arrays, the name ended at byte 3, the trail's indices and
// stage ids to what the stage director knows.
void clamp_commdata(CommData* rec);

// Where a cabinet is in its game, as its record tells. A link made again
// after a silence in a game lets the game data flow again only where both
// cabinets are at one point. The point goes in the first word of the
// record's reserve (offset 384), which an older cabinet sends as 0: its
// point is then read from the status word and stage of its full record.
enum LinkPointKind : u8 {
  LINK_POINT_NONE,     // not told
  LINK_POINT_OUT,      // no game in play: before its game loop, or no game
  LINK_POINT_FLYING,   // in a stage
  LINK_POINT_BETWEEN,  // a stage cleared, the next not begun
  LINK_POINT_END,      // all stages cleared, or the game over
};
struct LinkPoint {
  u8 kind;
  i8 stage, stage_id;
  i8 next_id;  // between stages: the stage chosen to follow, -1 until chosen
};
// The point of a full record from its status word and stage fields.
LinkPoint link_point_of_fields(const CommData& rec);
// The point a record tells: its point word, else (an older cabinet) its fields.
LinkPoint link_point(const CommData& rec);
u32 link_point_word(LinkPoint p);
// Both at one point: the same stage, both in it or both between it and the
// same next stage; both at the end; or one out of play (a game that starts
// joins the other's in play).
bool link_points_meet(LinkPoint a, LinkPoint b);
// "in stage N id I", "between stage N id I and id J", "at the end", "out of play".
void link_point_text(LinkPoint p, char* out, int size);

// What the link reads from and hands to the rest of the game. Every hook may
// be null (nothing filled, nothing applied); the start-up set is
// link_game_default().
struct LinkGame {
  int (*main_mode)();
  int (*adv_count)();
  bool (*is_pause)();
  int (*app_error)();  // non-zero holds the link request and the sending
  // Game fields of the own record (everything but the link's own words).
  void (*fill)(CommData* own);
  // A kept rival record while a linked game runs on both cabinets.
  void (*apply)(const CommData* rival);
  void (*set_sync_ranking)(u32 value);
  // Answers of the request channel: the own score words (commands 1..10),
  // enemy damage (11), the stored team ranking's words (12).
  bool (*score_word)(i32 cmd, u32* value);
  u32 (*enemy_damage)(i32 enemy_id);
  bool (*ranking_word)(i32 index, u32* value);
};
const LinkGame& link_game_default();

// The answer to request cmd with param (0 for anything unknown).
UD32 get_req_value(const LinkGame& g, i32 cmd, UD32* value, UD32 param);
