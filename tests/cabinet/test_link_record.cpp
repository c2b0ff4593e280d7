/*
 * Tests the record that two linked cabinets exchange, from its bytes on the wire to the decisions
 * taken on it. A filled-in record is encoded and compared with an offset table, then decoded,
 * damaged and pushed out of range to see what is refused or clamped. A NetworkTask with stub game
 * callbacks then builds its own record through update_commdata and passes a partner's to the game
 * through apply_commdata. The last tests turn records into points of the game and check which
 * pairs of points may meet.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cabinet/link_record.h"
#include "cabinet/network.h"
#include "core/prjutil.h"

namespace {

// Known provider values, and where each must land on the wire (an offset
// table written apart from the record code).
struct Expect {
  // Offset and width in bytes. The value holds raw bits cut to that width, so a signed -2 in one
  // byte is written 0xFE.
  int at, size;
  u32 value;
};

// Copies the bit pattern; a cast would convert the number instead and turn 0.5f into 0.
u32 fbits(float f) {
  u32 u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Array fields are often set past their first element, so a wrong start or stride shows up. What
// is not set here stays zero, and the wire table relies on that.
CommData sample() {
  CommData r{};
  r.id = 1;
  r.timestamp = 0x01020304;
  r.synctime = 0xA0B0C0D0;
  r.stat = 0x80000028;
  r.reply[0] = 11;
  r.reply[1] = 0x01020304;
  r.cabinet = 2;
  r.stage = 4;
  r.stage_id = 17;
  r.stage_id_next = 18;
  r.route = -1;
  r.machine_id = 0x53;
  r.game_level = 3;
  r.remains = 2;
  r.stage_winner = 1;
  r.main_mode = 7;
  r.adv_count = 250;
  r.vital = 0x80;
  r.damage = 9;
  r.damage_factor = -2;
  r.proceed = 0.5f;
  r.counter = 1234.5f;
  r.analog[2] = -1.0f;
  r.pos[0] = 10.0f;
  r.rot[1] = 1.5f;
  r.spd[2] = -3.0f;
  r.trip[0] = 8.0f;
  r.cam_pos[1] = 2.0f;
  r.speed_ratio = 0.75f;
  r.rival_ofs[2] = 4.0f;
  r.nb_down = 2;
  r.down[1] = 33;
  r.nb_hit_enemy = 1;
  r.hit_enemy[0] = 44;
  r.hit_factor[0] = 5;
  r.hit_damage[0] = -6;
  r.nb_shot_missile = 8;
  r.shot_missile[7] = 0x0F0E0D0C;
  r.timing = 30;
  r.score_total = 123456;
  r.shootdown_total = 77;
  r.combo_max = -12;
  r.enemies = 300;
  r.shootdown = 40;
  r.trail.start = 3;
  r.trail.past = 2;
  // Each trail entry is an id and a status of one byte each. Entry 0 starts at offset 262, so
  // entry 31 lands at 262 + 31 * 2 = 324.
  r.trail.stage[0] = {12, 0x03};
  r.trail.stage[31] = {37, 0x80};
  r.playtime_total = 3600;
  r.playtime = 1800;
  // Four bytes take the terminator along, which makes the name 0x00434241 as a little-endian word.
  std::memcpy(r.name, "ABC", 4);
  r.score_split = 99;
  r.req_cmd = 12;
  r.ack_cmd = -1;
  r.req_param = 5;
  r.ack_value = 0xDEADBEEF;
  r.ack_param = 0x11;
  r.mission_status = 2;
  r.mission_elapsed = 900;
  r.skip_autoscene = 0x8004;
  r.sync_ranking_value = 0x55AA;
  r.timing2 = 0x12345678;
  r.sync_stat = 0x9;
  r.game_point = 0xFF040302;
  return r;
}

// A value changed in sample() needs its row changed here as well.
const Expect kWire[] = {
    {0, 4, 1}, {4, 4, 0}, {8, 4, 0x01020304}, {12, 4, 0xA0B0C0D0}, {16, 4, 0x80000028}, {20, 4, 11},
    {24, 4, 0x01020304}, {28, 1, 0}, {29, 1, 2}, {30, 1, 4}, {31, 1, 17}, {32, 1, 18}, {33, 1, 0xFF},
    {34, 1, 0x53}, {35, 1, 3}, {36, 1, 2}, {37, 1, 1}, {38, 1, 7}, {39, 1, 250}, {40, 1, 0x80}, {41, 1, 9},
    {42, 1, 0xFE}, {43, 1, 0}, {44, 4, fbits(0.5f)}, {48, 4, fbits(1234.5f)}, {60, 4, fbits(-1.0f)},
    {68, 4, fbits(10.0f)}, {84, 4, fbits(1.5f)}, {100, 4, fbits(-3.0f)}, {104, 4, fbits(8.0f)},
    {120, 4, fbits(2.0f)}, {128, 4, fbits(0.75f)}, {140, 4, fbits(4.0f)}, {156, 4, 2}, {164, 4, 33},
    {176, 4, 1}, {180, 4, 44}, {196, 1, 5}, {200, 1, 0xFA}, {204, 4, 8}, {236, 4, 0x0F0E0D0C}, {240, 4, 30},
    {244, 4, 123456}, {248, 4, 77}, {252, 2, 0xFFF4}, {254, 2, 300}, {256, 2, 40}, {258, 2, 0}, {260, 1, 3},
    {261, 1, 2}, {262, 1, 12}, {263, 1, 3}, {324, 1, 37}, {325, 1, 0x80}, {326, 2, 0}, {328, 4, 3600},
    {332, 4, 1800}, {336, 4, 0x00434241}, {340, 4, 99}, {344, 2, 12}, {346, 2, 0xFFFF}, {348, 4, 5},
    {352, 4, 0xDEADBEEF}, {356, 4, 0x11}, {360, 4, 2}, {364, 4, 900}, {368, 4, 0x8004}, {372, 4, 0x55AA},
    {376, 4, 0x12345678}, {380, 4, 9}, {384, 4, 0xFF040302},
};

TEST(LinkRecord, FieldsLandAtTheirOffsetsLittleEndianWithTheCrc) {
  u8 wire[COMM_DATA_SIZE];
  encode_commdata(sample(), wire);
  // Starting from zeros makes the test demand a zero in each byte the table does not name, so the
  // encoder may not leave such bytes unwritten.
  std::vector<u8> want(COMM_DATA_SIZE, 0);
  for (const Expect& e : kWire)
    for (int i = 0; i < e.size; ++i) want[size_t(e.at + i)] = u8(e.value >> (8 * i));
  // The CRC covers the bytes in front of its own field, so the payload has to be complete before
  // it is taken.
  const u32 crc = calc_crc32(want.data(), COMM_CRC_OFFSET);
  for (int i = 0; i < 4; ++i) want[size_t(COMM_CRC_OFFSET + i)] = u8(crc >> (8 * i));
  for (int i = 0; i < COMM_DATA_SIZE; ++i) EXPECT_EQ(wire[i], want[size_t(i)]) << "byte " << i;
}

TEST(LinkRecord, ReadsBackWhatWasWrittenAndRefusesBadRecords) {
  u8 wire[COMM_DATA_SIZE];
  const CommData in = sample();
  encode_commdata(in, wire);
  CommData out{};
  ASSERT_TRUE(decode_commdata(wire, COMM_DATA_SIZE, &out));
  u8 again[COMM_DATA_SIZE];
  // Comparing a second encoding, not the two structs, keeps struct padding out of the result.
  encode_commdata(out, again);
  EXPECT_EQ(std::memcmp(wire, again, COMM_DATA_SIZE), 0);
  EXPECT_EQ(out.trail.stage[31].id, 37);
  EXPECT_EQ(out.damage_factor, -2);
  // Wrong lengths are tried while the record is still intact, so the length alone can be the
  // reason for a refusal.
  EXPECT_FALSE(decode_commdata(wire, COMM_DATA_SIZE - 12, &out));
  EXPECT_FALSE(decode_commdata(wire, 600, &out));
  wire[100] ^= 0x40;  // the payload changed, the CRC not
  EXPECT_FALSE(decode_commdata(wire, COMM_DATA_SIZE, &out));
}

// Counts are held to their arrays: 9 peers become 4, -3 hits become 0 and 1000 missiles become 8.
// A loop up to an unclamped count could run past the array.
TEST(LinkRecord, PeerCountsNameAndTrailAreBroughtIntoRange) {
  CommData r = sample();
  r.nb_down = 9;
  r.nb_hit_enemy = -3;
  r.nb_shot_missile = 1000;
  // Fills the name without a terminator; the clamp must give up the last letter for one, or the
  // string comparison below would read on past the field.
  std::memcpy(r.name, "WXYZ", 4);
  r.trail.start = 40;
  r.trail.past = -1;
  // Ids 38 and -1 fall just outside the accepted range. Such an entry is cleared whole, status
  // included, while the 37 in entry 31 survives.
  r.trail.stage[4] = {38, 0x01};
  r.trail.stage[5] = {-1, 0x01};
  clamp_commdata(&r);
  EXPECT_EQ(r.nb_down, 4);
  EXPECT_EQ(r.nb_hit_enemy, 0);
  EXPECT_EQ(r.nb_shot_missile, 8);
  EXPECT_STREQ(r.name, "WXY");
  EXPECT_EQ(r.trail.start, 31);
  EXPECT_EQ(r.trail.past, 0);
  EXPECT_EQ(r.trail.stage[4].id, 0);
  EXPECT_EQ(r.trail.stage[4].stat, 0);
  EXPECT_EQ(r.trail.stage[5].stat, 0);
  EXPECT_EQ(r.trail.stage[31].id, 37);
}

// The own record: every word of the link and the answer go out once.
TEST(LinkRecord, OwnRecordCarriesTheLinkWordsAndTheReducedFormOnlyThose) {
  // The callbacks are matched by position, so a slot inserted in LinkGame shifts them. The third
  // one returning true is what adds bit 31 to the status: 0x28 becomes 0x80000028.
  static const LinkGame g = {
      [] { return 7; }, [] { return 12; }, [] { return true; }, nullptr,
      [](CommData* r) {
        r->stage_id = 9;
        // Too large on purpose: the record must show 4, so the clamp has to run after the game has
        // filled in its fields.
        r->nb_down = 6;
        r->pos[0] = 3.0f;
      },
      nullptr, nullptr, nullptr, nullptr,
      [](i32 i, u32* v) {
        *v = u32(1000 + i);
        return true;
      }};
  NetworkTask w{};
  w.game = &g;
  w.id = 1;
  w.rival = 0;
  // This points into the task's own array, so a copy of the task would still write to the
  // original.
  w.datap = &w.comm_data[1];
  w.communication = true;
  w.timer = 55;
  w.synctime = 123;
  w.comm_stat = 0x28;
  w.sync_stat = 0x4;
  w.timing = 3;
  w.timing2 = 999;
  // The partner's timestamp must come back in reply[0], next to this cabinet's own 55 in reply[1].
  w.comm_data[0].timestamp = 40;
  // A pending answer: parameter 5 reaches the last callback, which gives 1000 + 5, sent as
  // ack_value 1005.
  w.res_cmd = 12;
  w.res_param = 5;
  w.req_cmd = 3;
  w.req_param = 0;
  update_commdata(&w);
  const CommData& r = w.comm_data[1];
  EXPECT_EQ(r.id, 1);
  EXPECT_EQ(r.timestamp, 55u);
  EXPECT_EQ(r.stat, 0x80000028u);  // paused
  EXPECT_EQ(r.reply[0], 40u);
  EXPECT_EQ(r.reply[1], 55u);
  EXPECT_EQ(r.ack_cmd, 12);
  EXPECT_EQ(r.ack_value, 1005u);
  EXPECT_EQ(r.req_cmd, 3);
  EXPECT_EQ(r.stage_id, 9);
  EXPECT_EQ(r.nb_down, 4);
  EXPECT_EQ(r.main_mode, 7);
  EXPECT_EQ(r.adv_count, 12);
  // Sending uses up the answer and the request; -1 marks nothing pending.
  EXPECT_EQ(w.res_cmd, -1);
  EXPECT_EQ(w.req_cmd, -1);
  update_commdata(&w);
  EXPECT_EQ(w.comm_data[1].ack_cmd, -1);  // answered once
  EXPECT_EQ(w.comm_data[1].req_cmd, -1);

  w.communication = false;
  // Left pending to show that the reduced record carries no answer: ack_cmd is then 0, not the -1
  // of a full record.
  w.res_cmd = 12;
  update_commdata(&w);
  const CommData& red = w.comm_data[1];
  EXPECT_EQ(red.stat, 0u);
  EXPECT_EQ(red.stage_id, 0);
  EXPECT_EQ(red.pos[0], 0.0f);
  EXPECT_EQ(red.ack_cmd, 0);
  EXPECT_EQ(red.timing, 3);
  EXPECT_EQ(red.timing2, 999u);
  EXPECT_EQ(red.sync_stat, 0x4u);
  EXPECT_EQ(red.main_mode, 7);
  EXPECT_EQ(red.reply[0], 40u);
  // Where the game is goes in the reduced record too: in stage 0, id 9.
  EXPECT_EQ(red.game_point, 0xFF090002u);
  EXPECT_EQ(red.game_point, r.game_point);
  u8 wire[COMM_DATA_SIZE];
  encode_commdata(red, wire);
  CommData back;
  EXPECT_TRUE(decode_commdata(wire, COMM_DATA_SIZE, &back));
}

// The game fields of a record go to the game only in a linked game on both;
// once all is cleared here, only from a partner still in play or that has
// cleared all too (at its game over the team's row still takes its name).
TEST(LinkRecord, GameFieldsApplyInALinkedGameAndFromAPartnerThatClearedAllToo) {
  // Static, because only a lambda without captures converts to the plain function pointer that
  // LinkGame holds.
  static int applied = 0;
  static const LinkGame g = {nullptr, nullptr, nullptr, nullptr, nullptr, [](const CommData*) { ++applied; },
                             nullptr, nullptr, nullptr, nullptr};
  // Bit 0x8 is needed in both words. With 0x100000 in the own word, the partner must also show
  // 0x20 or 0x100000; the last case has neither and is refused.
  const struct {
    u32 own, rival;
    bool applies;
  } cases[] = {
      {0x8, 0x8, true},
      {0x8, 0x20, false},                                      // the partner plays alone
      {0x20, 0x8 | 0x20, false},                               // so does this cabinet
      {0x8 | 0x100000, 0x8 | 0x20, true},                      // all cleared here, the partner still flies
      {0x8 | 0x100000, 0x8 | 0x100000 | 0x100 | 0x400, true},  // its game over after clearing all
      {0x8 | 0x100000, 0x8 | 0x100, false},                    // it gave up before the end
  };
  for (const auto& c : cases) {
    NetworkTask w{};
    w.game = &g;
    w.id = 0;
    w.rival = 1;
    w.master = true;
    w.datap = &w.comm_data[0];
    // The link setup is the same for all cases, so only the two status words can change the
    // outcome.
    w.link.link_max = w.link.link_count = 2;
    w.stat = 3;
    w.recv_count = 1;
    w.communication = true;
    w.comm_stat = c.own;
    w.comm_data[1].id = 1;
    w.comm_data[1].stat = c.rival;
    applied = 0;
    apply_commdata(&w, &w.comm_data[1]);
    EXPECT_EQ(applied, c.applies ? 1 : 0) << std::hex << c.own << " " << c.rival;
  }
}

// Where a record places its cabinet in the game: from its point word, or,
// where an older cabinet sends none, from its status word and stage fields.
TEST(LinkPoint, ARecordTellsItsPointOfTheGame) {
  auto rec = [](u32 stat, i8 stage, i8 id, i8 next, u32 word) {
    CommData r{};
    r.stat = stat;
    r.stage = stage;
    r.stage_id = id;
    r.stage_id_next = next;
    // From the low byte up, the word holds kind, stage, stage id and next id: 0xFF080602 is
    // flying, stage 6, id 8, next -1. Zero makes link_point use the other fields.
    r.game_point = word;
    return r;
  };
  // The next id counts only with 0x8000000 in the status: the same cleared stage 3 gives -1
  // without it and 5 with it. A nonzero word of unknown kind gives LINK_POINT_NONE, with no
  // fallback to the status.
  const struct {
    const char* what;
    CommData r;
    LinkPoint want;
  } cases[] = {
      {"no game", rec(0, 0, 0, -1, 0), {LINK_POINT_OUT, 0, 0, -1}},
      {"selecting", rec(0x1 | 0x8 | 0x10 | 0x8000, 0, 0, -1, 0), {LINK_POINT_OUT, 0, 0, -1}},
      {"taking off", rec(0x8 | 0x20 | 0x10000, 0, 0, -1, 0), {LINK_POINT_FLYING, 0, 0, -1}},
      {"in stage 3", rec(0x8 | 0x20 | 0x10000 | 0x1000000, 3, 4, 4, 0), {LINK_POINT_FLYING, 3, 4, -1}},
      {"stage 3 cleared", rec(0x8 | 0x20 | 0x80000, 3, 4, 4, 0), {LINK_POINT_BETWEEN, 3, 4, -1}},
      {"stage 4 chosen", rec(0x8 | 0x20 | 0x80000 | 0x8000000, 3, 4, 5, 0), {LINK_POINT_BETWEEN, 3, 4, 5}},
      {"the landing", rec(0x8 | 0x20 | 0x100000, 12, 19, 19, 0), {LINK_POINT_END, 0, 0, -1}},
      {"game over", rec(0x8 | 0x100, 6, 8, 8, 0), {LINK_POINT_END, 0, 0, -1}},
      {"its word", rec(0x8 | 0x20 | 0x10000, 3, 4, 4, 0xFF080602), {LINK_POINT_FLYING, 6, 8, -1}},
      {"a reduced record's word", rec(0, 0, 0, 0, 0xFF070603), {LINK_POINT_BETWEEN, 6, 7, -1}},
      {"a word of no kind known", rec(0x8 | 0x20 | 0x10000, 3, 4, 4, 0x00000009), {LINK_POINT_NONE, 0, 0, -1}},
  };
  for (const auto& c : cases) {
    const LinkPoint p = link_point(c.r);
    EXPECT_EQ(p.kind, c.want.kind) << c.what;
    EXPECT_EQ(p.stage, c.want.stage) << c.what;
    EXPECT_EQ(p.stage_id, c.want.stage_id) << c.what;
    EXPECT_EQ(p.next_id, c.want.next_id) << c.what;
    if (c.r.game_point == 0) {
      CommData told = c.r;
      // The nonzero word now takes precedence over the status still in the copy. For "stage 4
      // chosen" it is 0x05040303, and comparing words checks all four parts at once.
      told.game_point = link_point_word(p);
      const LinkPoint back = link_point(told);
      EXPECT_EQ(link_point_word(back), link_point_word(p)) << c.what << ": the word reads back";
    }
  }
}

TEST(LinkPoint, TwoCabinetsMeetOnlyAtOnePointOfTheGame) {
  const LinkPoint none{LINK_POINT_NONE, 0, 0, -1}, out{LINK_POINT_OUT, 0, 0, -1}, end{LINK_POINT_END, 0, 0, -1};
  const LinkPoint in5{LINK_POINT_FLYING, 5, 7, -1}, in6{LINK_POINT_FLYING, 6, 8, -1};
  const LinkPoint in5b{LINK_POINT_FLYING, 5, 6, -1};  // the same row on the other route
  // Between stages the next id decides: to8 meets itself but not to9, though both have cleared the
  // same stage.
  const LinkPoint after5{LINK_POINT_BETWEEN, 5, 7, -1}, to8{LINK_POINT_BETWEEN, 5, 7, 8};
  const LinkPoint to9{LINK_POINT_BETWEEN, 5, 7, 9};
  const struct {
    LinkPoint a, b;
    bool meet;
  } cases[] = {
      {in5, in5, true},     {in5, in6, false},  {in5, in5b, false}, {in5, after5, false}, {in6, to8, false},
      {after5, after5, false},  // neither has chosen what follows
      {after5, to8, false}, {to8, to8, true},   {to8, to9, false},  {end, end, true},     {end, in6, false},
      {out, in6, true},         // a game that starts joins the partner's in play
      {out, end, true},     {out, out, true},   {none, in5, false}, {none, out, false},   {none, none, false},
  };
  for (const auto& c : cases) {
    // Tried in both orders, since two cabinets that judge the same pair from opposite ends must
    // agree.
    EXPECT_EQ(link_points_meet(c.a, c.b), c.meet) << link_point_word(c.a) << " " << link_point_word(c.b);
    EXPECT_EQ(link_points_meet(c.b, c.a), c.meet) << link_point_word(c.b) << " " << link_point_word(c.a);
  }
  char text[64];
  link_point_text(to8, text, sizeof text);
  EXPECT_STREQ(text, "between stage 5 id 7 and id 8");
  link_point_text(in6, text, sizeof text);
  EXPECT_STREQ(text, "in stage 6 id 8");
}

}  // namespace
