// The hangar (GSWT): shown while the game loads, with this seat's aircraft
// (and the partner's in linked play), the soundtrack choice and a KALDER
// preview; the continue-map result runs behind it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "camera/camera.h"
#include "core/matrix.h"
#include "core/namedb.h"
#include "core/system.h"
#include "core/task.h"
#include "effect/particle.h"
#include "io/switch.h"
#include "mode/game.h"
#include "mode/game_screen.h"
#include "mode/result.h"
#include "mode/select.h"
#include "render/aetctrl.h"
#include "render/filter.h"
#include "render/object.h"
#include "render/objset.h"
#include "render/rndpass.h"
#include "render/shadow.h"
#include "render/sprite.h"
#include "sound/sound.h"
#include "sound/stream.h"
#include "stage/oso.h"
#include "stage/scnenv_data.h"

// Row 0 is the aircraft in single play. Rows 1 and 3 are this seat's aircraft as seat 0 and seat
// 1; rows 2 and 4 are the partner's, set further back. Rows 3 and 4 mirror 1 and 2: x and the
// second and third angles change sign, so both kinds must be edited together to stay symmetrical.
const HangarRow aircraft_from_tbl[5] = {
    {{53.6f, 19.1f, -349.4f}, {2.1f, 0.5f, -80.0f}, {18.5f, 138.5f, 4.0f}},
    {{-11.2f, 31.5f, -553.3f}, {-7.8f, -0.9f, -100.7f}, {14.1f, 175.8f, 23.0f}},
    {{-11.2f, 31.5f, -553.3f}, {-10.2f, 0.3f, -123.5f}, {14.8f, 178.7f, 21.0f}},
    {{11.2f, 31.5f, -553.3f}, {7.8f, -0.9f, -100.7f}, {14.1f, -175.8f, -23.0f}},
    {{11.2f, 31.5f, -553.3f}, {10.2f, 0.3f, -123.5f}, {14.8f, -178.7f, -21.0f}},
};

namespace {

constexpr int kSprsetWait = 6, kAetsetWait = 5;
constexpr float kPi = 3.14159265358979f;
const GameScreenEnv& env() { return game_screen_env(); }

// Indexes into GMSB_GameWaiting::aetblk, which has exactly these 14 slots, so a new name needs a
// larger array. The ctrl and disp loops also visit the blocks in this order.
enum {
  kBack, kBase, kSun, kYou, kOwnMachine, kRivalMachine, kOwnColor, kRivalColor, kEntryWait, kStandby,
  kMenu, kBgm, kKdx, kLight
};
const char* const base_single[4] = {"wait_s_back", "wait_s_base", "wait_sun", "wait_s_hikari"};
const char* const base_link[4] = {"wait_sky_back2", "wait_base", "wait_sun", "wait_hikari"};
// Machine numbers 0 to 2 index this table, machine_acid and the voice names in voice(), so the
// three must keep the same order.
const char* const machine_name[3] = {"tomcat", "hornet", "strike"};
const char* const color_name[4] = {"c_stand", "c_camo", "c_low", "c_spe"};
const ACID machine_acid[3] = {ACID_F14D, ACID_FA18E, ACID_F15E};

const char* seat_prefix(const GMSB_GameWaiting* w, bool own) {
  if (!w->is_link_enable) return "wait_s_";
  // The partner holds the other seat: from seat 1, the own prefix is "p2_" and the partner's is 1
  // - 1 = 0, "p1_". Without a link, own makes no difference.
  const int seat = own ? w->seat : 1 - w->seat;
  return seat == 0 ? "p1_" : "p2_";
}

// A block of the hangar layout; names are built into a buffer the player keeps no pointer to.
void block(GMSB_GameWaiting* w, int k, const char* layer, float prio, bool markers, bool loop) {
  AetBlock& b = w->aetblk[k];
  gs_block_set(b, w->aetname, layer, prio);
  if (markers) b.aeth.marker("sta_s", "sta_e", "neu_s", "neu_e");
  b.aeth.set_loop(loop);
}
void named_block(GMSB_GameWaiting* w, int k, bool own, const char* name) {
  char layer[40];
  std::snprintf(layer, sizeof layer, "%s%s", seat_prefix(w, own), name);
  block(w, k, layer, 0, true, true);
}
// Step 90 marks a block that is playing its end. Its owner must watch for that and release it when
// finished; here that is done for the standby and KALDER blocks.
void end_block(AetBlock& b) {
  if (!b.flag) return;
  gs_block_play(b, "end_s", "end_e", false);
  b.step = 90;
}

void set_partner_blocks(GMSB_GameWaiting* w) {
  // Both numbers come from the partner's side and index the name tables, so they are forced into
  // range first.
  const int m = std::clamp(env().get_partner_machine(), 0, 2);
  const int c = std::clamp(env().get_partner_machine_color(), 0, 3);
  named_block(w, kRivalMachine, false, machine_name[m]);
  named_block(w, kRivalColor, false, color_name[c]);
  gs_block_dest(w->aetblk[kEntryWait]);
  AetBlock& sb = w->aetblk[kStandby];
  if (sb.flag) {
    gs_block_play(sb, "end_s", "end_e", false);
    sb.step = 90;
  }
  w->aw[1].machine = m;
  w->aw[1].color = c;
  // partner() runs before the aircraft in the same ctrl, so the partner's aircraft is created in
  // this very frame. Clearing close cancels a removal not yet carried out.
  w->aw[1].open = true;
  w->aw[1].close = false;
}

void drop_partner_blocks(GMSB_GameWaiting* w) {
  // ctrl_one_aircraft does the destroying; open is cleared so that it does not create the aircraft
  // again afterwards.
  w->aw[1].close = true;
  w->aw[1].open = false;
  gs_block_dest(w->aetblk[kRivalColor]);
  gs_block_dest(w->aetblk[kRivalMachine]);
  named_block(w, kEntryWait, false, "entrymati");
}

void partner(GMSB_GameWaiting* w) {
  if (!w->is_link_enable) return;
  const bool acceptable = env().is_comm_game_acceptable();
  // Showing the partner needs both status bits and acceptability, but removing it needs only the
  // loss of acceptability, so a dropped bit alone does not make it vanish. rival_shown makes each
  // change happen once.
  if (!w->rival_shown && env().is_comm_stat_others(0x8) && acceptable && env().is_comm_stat_others(0x80)) {
    set_partner_blocks(w);
    w->rival_shown = true;
  } else if (w->rival_shown && !acceptable) {
    drop_partner_blocks(w);
    w->rival_shown = false;
  }
}

// Adds the machine number to the first light of a group, which relies on the three machines'
// lights being consecutive in LightID, in machine order.
LightID light_of(const GMSB_GameWaiting* w, int machine, bool own) {
  if (!w->is_link_enable) return LightID(LIGHT_ID_PL_F14_WS + machine);
  const int seat = own ? w->seat : 1 - w->seat;
  return LightID((seat == 0 ? LIGHT_ID_PL_F14_WTL : LIGHT_ID_PL_F14_WTR) + machine);
}

Vector3f to_rad(const Vector3f& deg) {
  Vector3f r = deg;
  r.scale(kPi / 180.0f);
  return r;
}

void ctrl_one_aircraft(GMSB_GameWaiting* w, int k) {
  AcWork& a = w->aw[k];
  if (a.open && !a.achd) {
    // The own colour was clamped only for its label, so a value above 4 can still arrive here and
    // is replaced by 0.
    const int color = a.color > 4 ? 0 : a.color;
    a.achd = create_aircraft(machine_acid[a.machine], color, ACPTN_FLIGHT, ACATTR_PLAYER, -1);
    a.light_id = light_of(w, a.machine, k == 0);
    // A newly created aircraft glides in from the start again, with its sway phases at zero.
    a.ratio = 0;
    for (float& c : a.counter) c = 0;
  }
  if (a.close && a.achd) {
    destroy_aircraft(a.achd);
    a.achd = ACHD_NULL;
    a.close = false;
  }
  if (!a.achd || !a.form) return;
  // About 30 frames from start to end. On row 0, a ratio of 0.5 puts x at 27.85, halfway between
  // 53.6 and 2.1.
  a.ratio = std::min(1.0f, a.ratio + 1.0f / 30.0f);
  Vector3f pos;
  pos.sub(a.form->end, a.form->start);
  pos.scaleAdd(a.ratio, pos, a.form->start);
  // The phases stand still until the glide is over, so the sway begins from phase zero at the end
  // position instead of jumping in.
  if (a.ratio >= 1.0f)
    for (int s = 0; s < 4; ++s) a.counter[s] = advance_sway_phase(a.counter[s], amp_cycle_tbl[s][1]);
  a.mat = sway_matrix(pos, to_rad(a.form->rot), a.counter);
  AcState st;
  st.mat = a.mat;
  st.pos = pos;
  ctrl_aircraft(a.achd, &st);
}

// Works on this seat's aircraft only. The flag in AcWork holds the on state, while the kdx block
// shows the label and fades by itself after the preview ends.
void kalder_preview(GMSB_GameWaiting* w) {
  AcWork& a = w->aw[0];
  const bool held = env().is_switch_action(5);
  const bool on = (a.flag & ACW_FLAG_KALDER) != 0;
  AetBlock& kb = w->aetblk[kKdx];
  if (held && !on) {
    a.flag |= ACW_FLAG_KALDER;
    // The timer counts frames and sets a minimum: a brief tap still keeps the preview up for 60
    // frames, and a held switch keeps it longer.
    a.kalder_timer = 0;
    if (env().with_resources) {
      const EfcOsoFlag f = 0;
      a.kalder_efhd = efc_set_oso_mat(0x21F0000, &a.mat, &f, ObjPriority(30));
      a.kalder_start_efhd = efc_set_oso_mat(0x2200000, &a.mat, &f, ObjPriority(30));
    }
    block(w, kKdx, "kdx", 7, true, true);
  } else if (on && !held && a.kalder_timer >= 60.0f) {
    a.flag &= ~ACW_FLAG_KALDER;
    end_block(kb);
  }
  if (a.flag & ACW_FLAG_KALDER) {
    a.kalder_timer += 1.0f;
    // Grows by 1 per frame and stops at 40; switching off sets it back to 0, so the next preview
    // grows anew.
    a.kalder_efct_dist = std::min(40.0f, a.kalder_efct_dist + 1.0f);
    // The effects follow the swaying aircraft, so they get this frame's matrix, which
    // ctrl_one_aircraft has just written.
    efc_update_param(a.kalder_efhd, nullptr, nullptr, &a.mat);
    efc_update_param(a.kalder_start_efhd, nullptr, nullptr, &a.mat);
  } else {
    efc_close(a.kalder_efhd);
    efc_close(a.kalder_start_efhd);
    a.kalder_efct_dist = 0;
  }
  // Kept in the work rather than in a local, because the display function passes its address along
  // with the draw callback.
  a.kalder_efct_args = EfcExprefCallbackArgs{0x150026, a.kalder_efct_dist, 1.0f, 0};
  if (kb.step == 90 && gs_block_finished(kb)) gs_block_dest(kb);
}

// Step 1 loops the current choice and step 2 plays the change between the two. bgm_idx is only a
// choice here; dest_game_waiting_work applies it.
void soundtrack(GMSB_GameWaiting* w) {
  AetBlock& b = w->aetblk[kBgm];
  const char* const loop[2] = {"kzr_neu", "vqe_neu"};
  const char* const change[2] = {"c_2", "2_c"};
  if (b.step == 0) {  // the first set-up frame: the chord is not read yet
    b.step = 1;
    return;
  }
  const u32 trg = env().switch_trg(), now = env().switch_now();
  // One switch must be newly pressed while the other is held, in either order. Holding both does
  // not toggle again, since there is no new press.
  if (((trg & 0x200) && (now & 0x100000)) || ((trg & 0x100000) && (now & 0x200))) {
    // Flipped first, so the change is looked up by the new choice: going from 0 to 1 plays "2_c"
    // and then loops "vqe_neu".
    w->bgm_idx ^= 1;
    env().request_sound(65770);
    gs_block_play_pair(b, change[w->bgm_idx], false);
    b.step = 2;
  }
  if (b.step == 2 && gs_block_finished(b)) {
    gs_block_play_pair(b, loop[w->bgm_idx], true);
    b.step = 1;
  }
}

void voice(GMSB_GameWaiting* w) {
  static const char* const name_voice[3] = {"U01C014", "U01C015", "U01C016"};
  const int code = get_voice_code(name_voice[w->aw[0].machine]);
  if (w->voice_step == 0) {
    env().request_sound_voice(code);
    // The second line waits as many runs as the length says. A negative length becomes 0, and the
    // second line then follows in the next run.
    w->voice_wait = std::max(0, env().get_sound_voice_length(code));
    w->voice_step = 1;
  } else if (w->voice_step == 1 && --w->voice_wait <= 0) {
    env().request_sound_voice(get_voice_code("U01C067"));
    w->voice_step = 2;
  }
}

THD waiting_task;

void task_init(void* p) {
  auto* w = new (p) GMSB_GameWaiting{};
  if (env().with_resources) {
    load_sprset(kSprsetWait);
    load_aetset(kAetsetWait);
    for (OBJSET_INDEX s : {OBJSET_AC, OBJSET_WP, OBJSET_OSO, OBJSET_EF}) load_objset(s);
    entry_task_oso(0);
    entry_task_particle(0);
    entry_task_effect(0);
    set_camera_fovy(0.2443461f);
    set_scnenv_data(SCNENV_ID_SELECTOR);
    start_result(4);
    set_shadow_map_size(1024);
    rndpass_set_fsaa(true);
  }
  // Comes after the loading, as the layout is built from the aet set loaded above.
  init_game_waiting_work(w);
}
void task_ctrl(void* p) {
  auto* w = static_cast<GMSB_GameWaiting*>(p);
  if (env().with_resources) place_selector_camera();
  ctrl_game_waiting_work(w);
  // endup_timer rests at -1, so 0 is reached only by the countdown that endup_show_game_waiting
  // starts.
  if (w->endup_timer == 0) close_task_myself();
}
void task_disp(void* p) { disp_game_waiting_work(static_cast<GMSB_GameWaiting*>(p)); }
void task_dest(void* p) {
  auto* w = static_cast<GMSB_GameWaiting*>(p);
  // Goes first, so the aircraft and effects are gone before the object sets are freed below.
  dest_game_waiting_work(w);
  if (env().with_resources) {
    endup_result(4);
    free_sprset(kSprsetWait);
    free_aetset(kAetsetWait);
    for (OBJSET_INDEX s : {OBJSET_AC, OBJSET_WP, OBJSET_OSO, OBJSET_EF}) free_objset(s);
    close_task_child(get_task_current());
    unset_scnenv_data();
    // The shadow map size and antialiasing were raised in task_init for this screen and are set
    // here for what follows.
    set_shadow_map_size(512);
    rndpass_set_fsaa(false);
  }
  w->~GMSB_GameWaiting();
}

}  // namespace

void init_game_waiting_work(GMSB_GameWaiting* w) {
  // The zeroed work would otherwise hold 0, which task_ctrl takes as the order to close.
  w->endup_timer = -1;
  w->is_link_enable = env().is_game_link_mode();
  w->is_rival_entried = env().is_comm_stat_others(0x8);
  w->is_rival_ingame = env().is_comm_stat_others(0x20);
  w->throttle = get_switch_analog(0, 8);
  w->aetname = eval_lang_aetname(w->is_link_enable ? 0x50002 : 0x50000);
  w->seat = std::clamp(env().get_current_player(), 0, 1);
  // In linked play, seat 0 uses row 1 with the partner on row 4, and seat 1 uses row 3 with the
  // partner on row 2, so the two are on opposite sides. The partner's row is also set in single
  // play, but nothing opens that aircraft there.
  const int own_row = !w->is_link_enable ? 0 : w->seat == 0 ? 1 : 3;
  const int rival_row = w->seat == 0 ? 4 : 2;
  w->aw[0].form = &aircraft_from_tbl[own_row];
  w->aw[1].form = &aircraft_from_tbl[rival_row];
  w->aw[0].machine = std::clamp(env().get_player_machine(-1), 0, 2);
  w->aw[0].color = env().get_player_machine_color(-1);
  const char* const* base = w->is_link_enable ? base_link : base_single;
  block(w, kBack, base[0], 0, false, true);
  block(w, kBase, base[1], 0, true, true);
  block(w, kSun, base[2], 0, false, false);
  if (w->is_link_enable) named_block(w, kYou, true, "you");
  named_block(w, kOwnMachine, true, machine_name[w->aw[0].machine]);
  named_block(w, kOwnColor, true, color_name[std::clamp(w->aw[0].color, 0, 3)]);
  if (w->is_link_enable && !env().is_comm_game_acceptable()) named_block(w, kEntryWait, false, "entrymati");
  if (w->is_link_enable && w->is_rival_entried && !env().is_comm_stat_others(0x80))
    named_block(w, kStandby, false, "standby");
  block(w, kMenu, "wait_menu", 3, true, true);
  block(w, kLight, base[3], 3, true, true);
  gs_block_set(w->aetblk[kBgm], w->aetname, "wait_bgm", 3);
  gs_block_play_pair(w->aetblk[kBgm], "kzr_neu", true);
  // This is just a request; the first ctrl creates the aircraft.
  w->aw[0].open = true;
}

// The order matters: partner() must open or close the partner before the aircraft are handled, and
// the KALDER effects need the matrix computed there. The blocks advance last, after new marker
// pairs have been set.
void ctrl_game_waiting_work(GMSB_GameWaiting* w) {
  ++w->timer;
  w->throttle = get_switch_analog(0, 8);
  voice(w);
  partner(w);
  for (int k = 0; k < 2; ++k) ctrl_one_aircraft(w, k);
  kalder_preview(w);
  soundtrack(w);
  AetBlock& sb = w->aetblk[kStandby];
  if (sb.step == 90 && gs_block_finished(sb)) gs_block_dest(sb);
  for (AetBlock& b : w->aetblk)
    if (b.flag) b.aeth.ctrl();
  // Stops at 0 and leaves -1 alone, so a hangar not asked to end never counts down.
  if (w->endup_timer > 0) --w->endup_timer;
}

void disp_game_waiting_work(GMSB_GameWaiting* w) {
  for (AetBlock& b : w->aetblk)
    if (b.flag) b.aeth.disp();
  for (int k = 0; k < 2; ++k) {
    AcWork& a = w->aw[k];
    if (!a.achd) continue;
    // The shadow, light and matrix are pushed and popped around each aircraft, so its settings do
    // not leak into the next one.
    push_set_shadow(u8(k));
    push_light();
    set_light(a.light_id);
    prj_push_multi_matrix(a.mat);
    disp_aircraft(a.achd, ACLOD_L);
    prj_pop_matrix();
    pop_light();
    pop_shadow();
  }
  AcWork& a = w->aw[0];
  if (!(a.flag & ACW_FLAG_KALDER)) return;
  prj_push_multi_matrix(a.mat);
  // Turns with the age of the preview: after 60 frames the angle is -3.0.
  prj_rotate_z(-0.05f * a.kalder_timer);
  prj_apply_matrix_to_gl();
  FuncObjArgs f{efc_expref_draw_callback, &a.kalder_efct_args, 1, -40.0f};
  set_obj_priority(OBJ_PRIO_31);
  put_obj_func(&f);
  set_obj_priority(OBJ_PRIO_DEFAULT);
  prj_pop_matrix();
}

void dest_game_waiting_work(GMSB_GameWaiting* w) {
  for (AetBlock& b : w->aetblk) gs_block_dest(b);
  for (AcWork& a : w->aw) {
    destroy_aircraft(a.achd);
    a.achd = ACHD_NULL;
    efc_close(a.kalder_efhd);
    efc_close(a.kalder_start_efhd);
  }
  // The classic choice takes effect when the hangar goes away. The standard choice makes no call
  // and leaves the mode as it is.
  if (w->bgm_idx == 1) env().set_bgm_mode_classic();
}

GMSB_GameWaiting* get_game_waiting_work() {
  const task_t* e = get_task_entry(waiting_task);
  // The work is built by task_init and torn down by task_dest, so it is not handed out while the
  // init is pending or the task is closing.
  if (!e || (e->flag & (TASK_FLAG_INIT_PENDING | TASK_FLAG_CLOSE))) return nullptr;
  return static_cast<GMSB_GameWaiting*>(e->work);
}

void start_show_game_waiting() {
  waiting_task = open_user_task(fourcc("GSWT"), int(sizeof(GMSB_GameWaiting)), TASK_PRIO_05);
  set_task_func(waiting_task, task_init, task_ctrl, task_dest, task_disp);
}

// The white fade runs over the last frames before the task closes itself.
void endup_show_game_waiting() {
  GMSB_GameWaiting* w = get_game_waiting_work();
  // A repeated call does not restart the countdown or the fade. A call while the work is not live
  // has no effect and is not remembered.
  if (!w || w->endup_timer >= 0) return;
  w->endup_timer = sec2frm(0.3f);
  // The fade from transparent to opaque white lasts one frame longer than the countdown: 19 frames
  // for a count of 18.
  set_filter_simple_fade(Color(0x00000000u), Color(0xFFFFFFFFu), w->endup_timer + 1, 10);
}

bool is_show_game_waiting() { return is_task_active(waiting_task); }
bool is_show_game_waiting_active() { return is_task_active(waiting_task); }
