// The score task's in-flight display of this cabinet's seat: the score and
// stage label, the combo counter, the star rating and the 2D hit marks.
#include <algorithm>
#include <cstdio>

#include "camera/coord.h"
#include "core/screen.h"
#include "core/task.h"
#include "mode/game.h"
#include "player/player.h"
#include "player/player_query.h"
#include "player/relmove.h"
#include "player/score_task.h"
#include "render/sprite.h"
#include "scene/caption.h"
#include "sound/sound.h"
#include "stage/field.h"

// Indexed by digit. The ids are not consecutive, so a sprite has to be looked up here and cannot
// be worked out as the first id plus the digit.
const u32 score_digit_sprites[10] = {131895, 131896, 131498, 131897, 131898, 131899, 131900, 131901, 131902, 131799};

namespace {

constexpr const u32* kDigit = score_digit_sprites;
constexpr u32 kGlyph[3] = {131800, 131801, 131903};
constexpr float kComboPrio = 6.0f, kStarPrio = 7.0f, kHitPrio = 5.0f;

// Stage label rows for ids 0..22 ("_" blank, "a".."c" the three glyphs);
// the later ids show "0" and the id.
constexpr const char* kLabelRow[23] = {"_01", "_02", "_03", "04a", "04b", "_05", "06c", "_06",
                                       "_07", "09a", "08a", "09b", "08b", "_10", "10c", "_12",
                                       "13b", "_11", "_18", "13a", "_20", "_14", "_15"};

// A character outside both ranges, such as the blank "_", gives -1, which put_label skips.
i32 label_glyph(char c) {
  if (c >= '0' && c <= '9') return i32(kDigit[c - '0']);
  if (c >= 'a' && c <= 'c') return i32(kGlyph[c - 'a']);
  return -1;
}

void put_label(int stage, const SprArgs& base) {
  i32 ids[3];
  get_score_stage_label(stage, ids);
  const float xs[3] = {510.0f, 527.0f, 544.0f};
  for (int k = 0; k < 3; ++k) {
    // A blank leaves its column empty and the others keep their places, so "_05" stands
    // right-aligned in the three columns.
    if (ids[k] < 0) continue;
    SprArgs a = base;
    a.id = u32(ids[k]);
    a.trans = Vector3f{xs[k], 43.0f, 0.0f};
    put_sprite(&a);
  }
}

// The combo's style by count and its digit positions.
const char* num_layer(u32 c) { return c < 20 ? "num_a" : c < 40 ? "num_b" : "num_c"; }
// The limits must match those of num_layer, so that digits and background change style together at
// 20 and 40.
const char* back_layer(u32 c) { return c < 20 ? "combo_back_a" : c < 40 ? "combo_back_b" : "combo_back_c"; }

// digit must be a single figure 0..9: it selects the markers by name, and "sta7_s" with its
// terminator fits the eight-byte buffers.
void play_digit(AetHandle& h, const char* layer, int digit, float x) {
  char ss[8], se[8], ns[8], ne[8];
  std::snprintf(ss, sizeof ss, "sta%d_s", digit);
  std::snprintf(se, sizeof se, "sta%d_e", digit);
  std::snprintf(ns, sizeof ns, "neu%d_s", digit);
  std::snprintf(ne, sizeof ne, "neu%d_e", digit);
  h.set(int(SCORE_AET_COMBO), layer, ss, se, ns, ne, kComboPrio);
  Vector3f t{x, 0.0f, 0.0f};
  h.set_trans(t);
}
// Looping is switched off so that the closing segment can come to an end, which the combo's last
// step waits for.
void end_digit(AetHandle& h, int digit) {
  char es[8], ee[8];
  std::snprintf(es, sizeof es, "end%d_s", digit);
  std::snprintf(ee, sizeof ee, "end%d_e", digit);
  h.marker(es, ee);
  h.set_loop(false);
}

// The call when the shown count first reaches a step.
void combo_call(u32 last, u32 now) {
  // Tests a crossing, not equality, because several hits can land between two passes. The steps
  // are tried from the lowest up and one call is made: going from 8 to 21 gives the call for 10.
  // Past 60, the integer divisions find the crossing: 99 to 101 goes from 4 to 5 twenties and so
  // sounds for 100.
  auto reached = [&](u32 at) { return last < at && now >= at; };
  if (reached(10)) {
    set_voice_caption_rand3(0x5501320D, 0x5501320C, 0x5501320E);
    request_sound(0x10044);
  } else if (reached(20)) {
    set_voice_caption_rand3(0x5501430A, 0x55003332, 0x5501321B);
    request_sound(0x10045);
  } else if (reached(30)) {
    request_sound(0x1004A);
  } else if (reached(40)) {
    set_voice_caption_rand3(0x5501330C, 0x55013210, 0x5501330B);
    request_sound(0x10040);
  } else if (reached(50)) {
    request_sound(0x10048);
  } else if (reached(60)) {
    request_sound(0x10043);
  } else if ((now >= 80 && now < 250 && now / 20 > last / 20) ||
             (now >= 250 && now < 999 && now / 50 > last / 50) || reached(999)) {
    request_sound(0x100EF);
  }
}

void show_count(Combo2D& c, u32 last) {
  // The places shift with the number of digits to keep the number balanced: 57 puts its 7 at -14
  // and its 5 at -44, and 123 uses -56, -28 and 0. Handles of unused places are left alone, since
  // drawing skips them by the size of combo_disp.
  const u32 n = c.combo_disp;
  combo_call(last, n);
  const char* layer = num_layer(n);
  if (n < 10) {
    play_digit(c.cnum01_aeth, layer, int(n % 10), -28.0f);
  } else if (n < 100) {
    play_digit(c.cnum01_aeth, layer, int(n % 10), -14.0f);
    play_digit(c.cnum10_aeth, layer, int(n / 10 % 10), -44.0f);
  } else {
    play_digit(c.cnum100_aeth, layer, int(n / 100 % 10), -56.0f);
    play_digit(c.cnum10_aeth, layer, int(n / 10 % 10), -28.0f);
    play_digit(c.cnum01_aeth, layer, int(n % 10), 0.0f);
  }
  c.cback_aeth.set(int(SCORE_AET_COMBO), back_layer(n), "sta_s", "sta_e", "neu_s", "neu_e", kComboPrio);
}

AetHandle* digits(Combo2D& c, int i) {
  AetHandle* d[3] = {&c.cnum100_aeth, &c.cnum10_aeth, &c.cnum01_aeth};
  return d[i];
}
// Control, opacity and release all go through this list, so a handle added to Combo2D must be
// added here or it will not be advanced or freed.
template <typename F>
void each_handle(Combo2D& c, F f) {
  for (AetHandle* h : {&c.combo_aeth, &c.cback_aeth, &c.cflash_aeth, &c.cnum100_aeth, &c.cnum10_aeth,
                       &c.cnum01_aeth})
    f(*h);
}

// A handle without layout data counts as finished so the machines never stall.
bool done(const AetHandle& h) { return !h.is_active() || h.is_finished(); }

// Runs one star: 0 hidden, 1 start, 2 appearing, 3 shown, 4 leaving. Star k is wanted while k <=
// st.star, so a level of 3 (star 2) shows blocks 0, 1 and 2, and the full-rating layer of block 5
// needs a level of 6.
void ctrl_star_block(Star2D& st, AetBlock& b) {
  static const char* const kLayer[6] = {"star_1", "star_2", "star_3", "star_4", "star_5", "star_f_all"};
  const int k = b.id;
  switch (b.step) {
    case 0:
      // A hidden star starts only on a pass where the rating changed.
      if (st.star == st.star_last || k > st.star) break;
      b.step = 1;
      [[fallthrough]];
    case 1:
      b.aeth.set(int(SCORE_AET_STAR), kLayer[k], "sta_s", "sta_e", kStarPrio);
      b.aeth.set_loop(false);
      b.step = 2;
      break;
    case 2:
      if (done(b.aeth)) {
        // Tells ctrl_score_info_star that a star has finished appearing, so that its next pass
        // restarts the idle loop of the shown stars together and they pulse in step.
        st.flag = 1;
        b.step = 3;
      }
      break;
    case 3:
      if (b.flag) {
        b.aeth.marker("neu_s", "neu_e");
        b.aeth.set_loop(true);
        b.flag = 0;
      }
      if (k > st.star) {
        b.aeth.marker("end_s", "end_e");
        b.aeth.set_loop(false);
        b.step = 4;
      }
      break;
    case 4:
      if (k <= st.star) {
        // Wanted again while still leaving: the old animation is dropped and the star appears anew
        // without passing through the hidden step.
        b.aeth.dest();
        b.aeth.set(int(SCORE_AET_STAR), kLayer[k], "sta_s", "sta_e", kStarPrio);
        b.aeth.set_loop(false);
        b.step = 2;
      } else if (done(b.aeth)) {
        b.aeth.dest();
        b.step = 0;
      }
      break;
    default:
      break;
  }
  b.aeth.ctrl();
}

// The mark's own flag decides first: a world mark takes the valley rule on whatever stage it was
// placed. This is why ctrl_score_hit2d names the stage type instead of letting the move code
// choose it.
BaseRelmoveStage hit_stage(bool world) {
  if (world) return BASE_RELMOVE_STAGE_VLY;
  return is_stage_absolute(get_stage_id()) ? BASE_RELMOVE_STAGE_LAST : BASE_RELMOVE_STAGE_SEA;
}

constexpr float kHitFar = -3750.0f;

}  // namespace

void get_score_stage_label(int stage, i32* ids) {
  if (stage == 26) stage = 0;  // stage 26 shows the first stage's label
  // An id outside the known range keeps these blanks, so the label shows nothing. Stage 3 gives
  // "04a", which is 0, 4 and the first extra glyph; stage 23 gives "023". The caller provides room
  // for three ids.
  char row[4] = "___";
  if (stage >= 0 && stage < 23)
    std::snprintf(row, sizeof row, "%s", kLabelRow[stage]);
  else if (stage >= 23 && stage < STAGE_ID_MAX)
    std::snprintf(row, sizeof row, "0%02d", stage);
  for (int k = 0; k < 3; ++k) ids[k] = label_glyph(row[k]);
}

void disp_score_info(ScoreWork* sw) {
  if (get_player_information_disable() > 0) return;
  SprArgs a;
  a.attr = M_SPR_ATTR_CTR_LT;
  a.fprio = kComboPrio;
  a.color = calc_common_alpha_color(0xFFFFFFFFu);
  a.trans = Vector3f{77.0f, 43.0f, 0.0f};
  const u32 p = sw->score->points;
  // Seven places hold the largest score, 9999999, which is shown as 9999990 after rounding down to
  // tens.
  put_spr_num(&a, i32(p - p % 10), "%07d", 16, kDigit);
  put_label(get_stage_id(), a);
}

// Steps: 0 idle, 1 open, 2 counting, 3 close, 4 wait for the end. The fall-through shows the
// caption and the first number on the same pass. A combo begun during 3 or 4 waits for step 0 and
// then appears with the count it has reached by then.
void ctrl_score_info_combo(ScoreWork* sw) {
  Combo2D& c = sw->combo2d;
  const Score& s = *sw->score;
  switch (c.step) {
    case 0:
      if (s.combo <= 1) break;
      c.step = 1;
      [[fallthrough]];
    case 1:
      c.combo_aeth.set(int(SCORE_AET_COMBO), "combo_txt", "sta_s", "sta_e", "neu_s", "neu_e", kComboPrio);
      c.step = 2;
      [[fallthrough]];
    case 2: {
      // combo_disp only follows the count upwards, so the final number is still known after the
      // record has gone back to 0.
      if (s.combo > c.combo_disp) {
        const u32 last = c.combo_disp;
        c.combo_disp = s.combo;
        show_count(c, last);
      }
      // Fades over the last 60 frames of the timer: 30 left gives 0.5. A new hit puts the timer
      // back to 120 and the digits to full strength.
      const float fade = s.combo_timer >= 60.0f ? 1.0f : std::max(0.0f, s.combo_timer / 60.0f);
      for (int i = 0; i < 3; ++i) digits(c, i)->set_opacity(fade);
      if (s.combo == 0) c.step = 3;
      break;
    }
    case 3:
      for (int i = 0; i < 3; ++i) digits(c, i)->set_opacity(1.0f);
      // Digits are taken from combo_disp because each end marker must name the figure being shown,
      // and the record's count is already 0.
      end_digit(c.cnum100_aeth, int(c.combo_disp / 100 % 10));
      end_digit(c.cnum10_aeth, int(c.combo_disp / 10 % 10));
      end_digit(c.cnum01_aeth, int(c.combo_disp % 10));
      for (AetHandle* h : {&c.combo_aeth, &c.cback_aeth}) {
        h->marker("end_s", "end_e");
        h->set_loop(false);
      }
      c.cflash_aeth.set(int(SCORE_AET_COMBO), "combo_f_01", kComboPrio);
      request_sound(0x10049);
      c.step = 4;
      break;
    case 4:
      if (!done(c.combo_aeth)) break;
      each_handle(c, [](AetHandle& h) { h.dest(); });
      c.step = 0;
      // Without this the next combo would stay hidden until it passed the old count, and its calls
      // would not sound again.
      c.combo_disp = 0;
      break;
    default:
      break;
  }
  each_handle(c, [](AetHandle& h) { h.ctrl(); });
}

void disp_score_info_combo(ScoreWork* sw) {
  Combo2D& c = sw->combo2d;
  if (get_player_information_disable() <= 0 && c.step != 0) {
    c.cflash_aeth.disp();
    c.combo_aeth.disp();
    if (c.combo_disp >= 100) c.cnum100_aeth.disp();
    if (c.combo_disp >= 10) c.cnum10_aeth.disp();
    c.cnum01_aeth.disp();
    c.cback_aeth.disp();
  }
  // Set after drawing, so it takes effect at the next draw; while a combo is counting, the control
  // pass puts the digits' own fade over it in between.
  const float alpha = get_common_alpha();
  each_handle(c, [alpha](AetHandle& h) { h.set_opacity(alpha); });
}

void ctrl_score_info_star(ScoreWork* sw) {
  Star2D& st = sw->star2d;
  st.star_last = st.star;
  // Level 1 lights the first star and level 0 gives -1, which lights none.
  st.star = get_game_level() - 1;
  if (st.flag) {
    for (AetBlock& b : st.aetblk)
      if (b.step == 3) b.flag = 1;
    st.flag = 0;
  }
  for (int k = 0; k < 6; ++k) {
    st.aetblk[k].id = k;
    ctrl_star_block(st, st.aetblk[k]);
  }
}

bool set_scorew_hit2d(int pid, Vector3f pos, bool world) {
  ScoreCtrlWork* w = get_score_ctrl_work();
  if (!w || pid < 0 || pid > 1) return false;
  for (Hit2D& h : w->hit2d) {
    // Takes the first free slot; with all of them busy the mark is dropped and the caller gets
    // false. The animation is built later, in the control pass, from step 0.
    if (h.aetblk.flag) continue;
    h.pos = pos;
    h.world = world;
    h.pid = pid;
    h.aetblk.flag = 1;
    h.aetblk.step = 0;
    return true;
  }
  return false;
}

// Marks drift with the effects' base relative move and hide behind the
// camera, behind a field or far away.
void ctrl_score_hit2d(ScoreCtrlWork* w) {
  for (Hit2D& h : w->hit2d) {
    if (!h.aetblk.flag) continue;
    AetHandle& a = h.aetblk.aeth;
    // Building does not end the pass: the new mark is moved and placed right away, so its first
    // drawing is already in position.
    if (h.aetblk.step == 0) {
      AetArgs args;
      args.index = SCORE_AET_HIT2D;
      args.fprio = kHitPrio;
      args.attr |= AETW_FLAG_PIVOT_CENTER;
      a.set(&args);
      a.layer(h.pid == 0 ? "hit_01" : "hit_02");
      a.set_loop(false);
      h.aetblk.step = 1;
    } else if (done(a)) {
      a.dest();
      h.aetblk.flag = 0;
      h.aetblk.step = 0;
      continue;
    }
    Vector3f spd{};
    get_base_relmove_speed(BASE_RELMOVE_KIND_EFFECT, hit_stage(h.world), &spd);
    h.pos += spd;
    Vector3f r{};
    calc_coord_world2raster(h.pos, &r);
    Vector3f ply{}, hit{};
    get_player_position(&ply);
    // The field test between mark and player runs last, for marks the first two tests let through.
    // A hidden mark is merely transparent: it keeps drifting and playing, returns if the view
    // clears, and frees its slot at the end.
    const bool hidden = r.z > 0.0f || h.pos.z < kHitFar || fldFieldHitCheckNew(&hit, &h.pos, &ply) != 0;
    a.set_opacity(hidden ? 0.0f : 1.0f);
    Vector3f t = calc_2d_frame_point(Vector3f(r.x, r.y, 0.0f));
    a.set_trans(t);
    a.ctrl();
  }
}

void disp_score_task(ScoreCtrlWork* w) {
  disp_score_info(w->current);
  disp_score_info_combo(w->current);
  if (get_player_information_disable() <= 0) {
    const float alpha = get_common_alpha();
    for (AetBlock& b : w->current->star2d.aetblk) {
      b.aeth.set_opacity(alpha);
      b.aeth.disp();
    }
  }
  // Hit marks are drawn even while the player information is switched off, unlike the score, combo
  // and stars above.
  for (Hit2D& h : w->hit2d)
    if (h.aetblk.flag) h.aetblk.aeth.disp();
}

void dest_score_task(ScoreCtrlWork* w) {
  // Both seats are released, not just the displayed one, because the control pass runs the
  // animations of both.
  for (ScoreWork& sw : w->score_work) {
    each_handle(sw.combo2d, [](AetHandle& h) { h.dest(); });
    for (AetBlock& b : sw.star2d.aetblk) b.aeth.dest();
  }
  for (Hit2D& h : w->hit2d)
    if (h.aetblk.flag) h.aetblk.aeth.dest();
}
