/*
 * Translates between the editor's cut lists and the packed scene form. Going out,
 * eneset_convert_eneset_to_enemy resets the pack, then opens, fills and closes its scene, cuts,
 * records and actions in nested order, leaving out cuts without enemies. Coming back,
 * eneset_CutSetUp reads the current scene into the editor's rows. A laser is one row in the editor
 * but two records in the pack, the emitter and the far end of its beam, tied together by the
 * emitter's id.
 */
#include "debug/eneset.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/angle.h"
#include "enemy/enemy_query.h"
#include "mode/game.h"

namespace {

bool enable = false;
u32 eneset_error = 0;

// Barrel angles are kept in degrees, rx and ry in radians.
constexpr float kDeg = 0.017453292f;


// Action parameters are 32-bit words, so a float travels as its bit pattern: 1.0 becomes
// 0x3F800000.
u32 float_bits(float f) {
  u32 v;
  std::memcpy(&v, &f, sizeof v);
  return v;
}
float bits_float(u32 v) {
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}

// An attr_position outside 0 to 3 gives no position bit. The table order must match the numbers
// that eneset_set_enedat_to_enesetwk assigns back.
i32 enedat_flag(const EnesetWk& w) {
  static const u32 kPosition[4] = {ENE_ATTR_ABS, ENE_ATTR_SCR, ENE_ATTR_LOC, ENE_ATTR_GLO};
  u32 f = w.attr_position >= 0 && w.attr_position < 4 ? kPosition[w.attr_position] : 0;
  const struct {
    i32 EnesetWk::*field;
    u32 bit;
  } kBits[] = {
      {&EnesetWk::attr_independ, ENE_ATTR_INDEPEND}, {&EnesetWk::attr_mirror, ENE_ATTR_MIRROR},
      {&EnesetWk::attr_original, ENE_ATTR_ORIGINAL}, {&EnesetWk::attr_loop, ENE_ATTR_LOOP},
      {&EnesetWk::attr_flare, ENE_ATTR_FLARE},       {&EnesetWk::attr_strong, ENE_ATTR_STRONG},
      {&EnesetWk::attr_friend, ENE_ATTR_FRIEND},     {&EnesetWk::attr_maintarget, ENE_ATTR_MAINTARGET},
      {&EnesetWk::attr_ooc, ENE_ATTR_OUT_OF_CLRCND}, {&EnesetWk::attr_pursuit, ENE_ATTR_PURSUIT},
      {&EnesetWk::attr_pak, ENE_ATTR_PURSUIT_AND_KILL}, {&EnesetWk::attr_pe, ENE_ATTR_PURSUIT_EMY},
      {&EnesetWk::attr_fxk, ENE_ATTR_FLY_XB70_KILL}, {&EnesetWk::attr_mk, ENE_ATTR_MISSILE_KILL},
      {&EnesetWk::attr_lxk, ENE_ATTR_LAND_XB70_KILL}, {&EnesetWk::attr_cov, ENE_ATTR_COVERING},
  };
  for (const auto& b : kBits)
    if (w.*b.field) f |= b.bit;
  for (int n = 0; n < 7; ++n)
    if (w.attr_level[n]) f |= ENE_ATTR_LEVEL0 << n;
  return i32(f);
}

// The count 0 is ignored while a list is open, so callers open one with the right count first. An
// action that gets no record is dropped.
void put_act(i32 command, float frame, u32 param) {
  EneAct* a = enepack_open_eact(0);
  if (!a) return;
  *a = EneAct{command, frame, param};
  enepack_close_eact();
}

int cut_flag(const EnesetCutWk& c) {
  const int count = c.attr_count == 0 ? ENE_CUT_ABS : c.attr_count == 2 ? ENE_CUT_DST : ENE_CUT_OFS;
  return count | (c.attr_imm ? ENE_CUT_IMM : 0);
}

}  // namespace

bool eneset_is_laser_kind(int kind) { return is_eneinfo_attr(kind, ENE_INFO_PAIRED); }
void eneset_set_enable(bool sw) { enable = sw; }
bool eneset_get_enable() { return enable; }
u32 eneset_get_error() { return eneset_error; }
void eneset_set_error(u32 bits, bool on) { eneset_error = on ? eneset_error | bits : eneset_error & ~bits; }

// The first open fixes the list's size, so actions are counted before they are written, and both
// parts must follow the same conditions. A barrel angle, a plain missile and a BS missile make 1 +
// 2 + 2 = 5, as the BS missile needs distance, size and shot. With chld set, a laser writes the
// barrel angles alone.
void eneset_convert_eneset_to_enemy_action(EnesetWk* wk, bool chld) {
  if (wk->ene_id == ENE_ID_EVENT) {
    enepack_open_eact(2);
    const u32 evt = wk->event_id >= 1 && wk->event_id <= 8 ? u32(wk->event_id) << 16 : 0;
    put_act(14, 0, evt);
    put_act(15, 0, u32(wk->event_cnt));
    return;
  }
  int c = (wk->barrel_ang_x != 0) + (wk->barrel_ang_y != 0);
  if (!chld) {
    c += wk->use_act_num + (wk->pldist > 0) + (wk->sw_scale > 0);
    for (int i = 0; i < wk->use_act_num && i < ENESET_ACT_MAX; ++i)
      if (wk->act[i].command == ENESET_CMD_MISSILE && wk->act[i].isub[0] == ENESET_MSL_BS) c += 2;
  }
  if (c <= 0) return;
  enepack_open_eact(c);
  if (wk->barrel_ang_x != 0) put_act(7, 0, float_bits(wk->barrel_ang_x));
  if (wk->barrel_ang_y != 0) put_act(8, 0, float_bits(wk->barrel_ang_y));
  if (chld) return;
  if (wk->pldist > 0) put_act(11, 0, float_bits(wk->pldist));
  if (wk->sw_scale > 0) put_act(13, 0, float_bits(wk->sw_scale));
  for (int i = 0; i < wk->use_act_num && i < ENESET_ACT_MAX; ++i) {
    const EnesetActWk& a = wk->act[i];
    const u32 weapon = u32(a.param) | (u32(a.isub[1]) & 0x1F0000u);
    switch (a.command) {
      case ENESET_CMD_MISSILE:
        switch (a.isub[0]) {
          case ENESET_MSL_NML: put_act(0, a.frame, weapon); break;
          case ENESET_MSL_BS:
            // Distance and size must precede the shot: the reader holds them until the next stored
            // action takes them.
            put_act(9, a.frame, float_bits(a.sub[0]));
            put_act(10, a.frame, float_bits(a.sub[1]));
            put_act(1, a.frame, weapon);
            break;
          case ENESET_MSL_HMBS: put_act(2, a.frame, weapon); break;
          case ENESET_MSL_BOMB: put_act(3, a.frame, weapon); break;
          default: break;
        }
        break;
      case 4:
      case 5: put_act(a.command, a.frame, weapon); break;
      case 12: put_act(12, a.frame, u32(a.isub[1]) & 0x1F0000u); break;
      default: put_act(a.command, a.frame, u32(a.param)); break;
    }
  }
}

// Fills a pack record from an editor row. For the emitter a nonzero idno is its new laser id,
// which is also kept in the row. For the beam end idno is the emitter's id, and position, facing
// and ids replace what was copied first.
void eneset_output_enemy(EnesetWk* wk, EneDat* d, bool chld, int idno) {
  d->flag = enedat_flag(*wk);
  d->x = wk->cp_pos.x, d->y = wk->cp_pos.y, d->z = wk->cp_pos.z;
  d->rx = wk->rx, d->ry = wk->ry;
  d->pmd_spd = wk->pmh_ply_spd;
  d->pmd_scale = wk->pmh_ply_scl;
  d->pmd_id = wk->pmh_id;
  d->intvl = i16(wk->int_frm);
  d->wait_time = i16(wk->wait_time);
  d->ene_id = u8(wk->ene_id);
  d->idno = u8(wk->idno);
  d->watch = u8(wk->watch);
  d->act = 0;
  if (!chld) {
    if (idno != 0) d->idno = u8(wk->idno = idno);
    eneset_convert_eneset_to_enemy_action(wk, false);
    return;
  }
  // The far end of the beam: along the barrel at laser_dist, facing back.
  Matrix4f m;
  // The row's rotation comes first, then the barrel's, applied to the forward axis -z. With all
  // angles 0 and laser_dist 100 the end lies at z - 100, its ry turned by pi.
  m.setIdentity();
  m.mul_rotate_y(wk->ry);
  m.mul_rotate_x(wk->rx);
  m.mul_rotate_y(wk->barrel_ang_y * kDeg);
  m.mul_rotate_x(wk->barrel_ang_x * kDeg);
  Vector3f dir(0, 0, -1);
  m.transform(&dir);
  d->x = wk->cp_pos.x + dir.x * wk->laser_dist;
  d->y = wk->cp_pos.y + dir.y * wk->laser_dist;
  d->z = wk->cp_pos.z + dir.z * wk->laser_dist;
  d->rx = -wk->rx;
  d->ry = prj_normalize_radian(3.1415927f + wk->ry);
  // Id 0 with a nonzero watch is how eneset_CutSetUp recognises a beam end.
  d->idno = 0;
  d->watch = u8(idno);
  // The far end needs the opposite barrel pitch; the row belongs to the editor, so its sign is put
  // back afterwards.
  wk->barrel_ang_x = -wk->barrel_ang_x;
  eneset_convert_eneset_to_enemy_action(wk, true);
  wk->barrel_ang_x = -wk->barrel_ang_x;
}

// Rebuilds the whole pack. enepack_Init also clears the file name, so it has to be set after this
// call for a save. Lasers get new ids each time: with 7 the highest id among the others, they
// receive 8, 9 and so on, up to 255.
void eneset_convert_eneset_to_enemy(EnesetCutList* list) {
  // Laser ids start above every other enemy's and at 1 at least: a beam end
  // watching id 0 watches nothing.
  int next_id = 1;
  for (int c = 0; c < list->num; ++c)
    for (int e = 0; e < list->cut[c].enemy_num; ++e) {
      const EnesetWk& w = list->cut[c].enemy[e];
      if (!eneset_is_laser_kind(w.ene_id) && w.idno + 1 > next_id) next_id = w.idno + 1;
    }
  eneset_error &= ~ENESET_ERROR_LASER_ID_FLOW;
  enepack_Init();
  if (!enepack_open_scn(get_stage_id(), 1)) return;
  const int n = list->num < 0 ? 0 : list->num > ENESET_CUT_MAX ? ENESET_CUT_MAX : list->num;
  if (n == 0) {
    // Leaves an empty cut list open, which enepack_close_scn needs.
    enepack_open_cut(0);
    enepack_close_cut();
  }
  for (int c = 0; c < n; ++c) {
    EnesetCutWk& cut = list->cut[c];
    // Only the call that reserves the list uses n. A cut left without records gives its place to
    // the next, so the pack has no gaps.
    EneCut* rec = enepack_open_cut(n);
    if (!rec) continue;
    const int num = cut.enemy_num < 0 ? 0 : cut.enemy_num > ENESET_ENEMY_MAX ? ENESET_ENEMY_MAX : cut.enemy_num;
    int m = num;
    // A laser counts twice, for its beam end.
    for (int e = 0; e < num; ++e) m += eneset_is_laser_kind(cut.enemy[e].ene_id);
    if (m == 0) {
      enepack_open_edat(0);
      enepack_close_edat();
    }
    for (int e = 0; e < num; ++e) {
      EnesetWk& w = cut.enemy[e];
      const bool laser = eneset_is_laser_kind(w.ene_id);
      // An id above 255 would wrap in the record's 8-bit id: the emitter is left out.
      if (laser && next_id > 255) {
        eneset_error |= ENESET_ERROR_LASER_ID_FLOW;
        continue;
      }
      EneDat* d = enepack_open_edat(m);
      if (!d) continue;
      eneset_output_enemy(&w, d, false, laser ? next_id : 0);
      enepack_close_edat();
      if (!laser) continue;
      const int parent = d->idno;
      if (EneDat* end = enepack_open_edat(m)) {
        eneset_output_enemy(&w, end, true, parent);
        enepack_close_edat();
      }
      ++next_id;
    }
    // Set before the close, because closing a cut without records turns it back into an end
    // marker.
    rec->flag = cut_flag(cut);
    rec->count = cut.int_frm;
    enepack_close_cut();
  }
  enepack_close_scn();
}

// Stores one pack action in an editor slot. sub and isub bring values gathered from earlier
// actions; they are zeroed after the copy so that the next slot does not inherit them.
void eneset_set_act_cmnd(int idx, EnesetWk* enemy, const EneAct* a, float* sub, int* isub) {
  EnesetActWk& w = enemy->act[idx];
  const i32 cmd = a->command;
  const u32 prm = a->param;
  if (cmd >= 0 && cmd <= 3) {
    // Commands 0 to 3 share one editor command, and isub[0] from the caller keeps which it was, so
    // the ENESET_MSL_ values must equal those commands.
    w.command = ENESET_CMD_MISSILE;
    w.param = i32(prm & 0xFFFF);
    isub[1] = i32(prm & 0x1F0000u);
  } else if (cmd == 4 || cmd == 5) {
    w.command = cmd;
    w.param = i32(prm & 0xFFFF);
    isub[1] = i32(prm & 0x1F0000u);
  } else if (cmd == 6) {
    w.command = 6;
    w.param = 9;
  } else if (cmd == 12) {
    w.command = 12;
    w.param = 10;
    isub[1] = i32(prm & 0x1F0000u);
  } else {
    w.command = cmd;
    w.param = i32(prm);
  }
  w.frame = a->frame;
  w.lv_cursor = 0;
  for (int k = 0; k < 2; ++k) {
    w.sub[k] = sub[k];
    w.isub[k] = isub[k];
    sub[k] = 0;
    isub[k] = 0;
  }
}

// Undoes eneset_output_enemy for a plain enemy or an emitter. Shots and commands above 15 take an
// action slot, while barrel angles and event values go to fields of the row.
void eneset_set_enedat_to_enesetwk(EnesetWk* w, const EneDat* d, const EneScnView& scn) {
  w->ene_id = d->ene_id;
  w->int_frm = d->intvl;
  w->wait_time = d->wait_time;
  w->cp_pos = Vector3f(d->x, d->y, d->z);
  w->rx = d->rx, w->ry = d->ry;
  w->pmh_id = d->pmd_id;
  w->pmh_ply_spd = d->pmd_spd;
  w->pmh_ply_scl = d->pmd_scale;
  w->idno = d->idno;
  w->watch = d->watch;
  w->pmh_st_frm = w->pmh_ed_frm = -1;
  w->barrel_ang_x = w->barrel_ang_y = 0;
  w->event_id = w->event_cnt = 0;
  const u32 f = u32(d->flag);
  w->attr_independ = (f & ENE_ATTR_INDEPEND) != 0;
  w->attr_mirror = (f & ENE_ATTR_MIRROR) != 0;
  w->attr_loop = (f & ENE_ATTR_LOOP) != 0;
  w->attr_original = (f & ENE_ATTR_ORIGINAL) != 0;
  float sub[2] = {0, 0};
  int isub[2] = {0, 0};
  u32 evt = 0;
  int n = 0;
  if (const EneAct* first = scn.act(d)) {
    const prj::DataImage* img = scn.image();
    const u32 base = u32(reinterpret_cast<const u8*>(first) - img->base());
    // k counts pack actions and n editor slots, since some actions take no slot. Actions 9, 10 and
    // 1 with distance 30 and size 2 fill a single slot with sub {30, 2} and isub[0] 1.
    for (int k = 0; n < ENESET_ACT_MAX; ++k) {
      const EneAct* a = img->at<EneAct>(u64(base) + u64(k) * sizeof(EneAct));
      if (!a || a->command == -1) break;
      const i32 cmd = a->command;
      if (cmd >= 0 && cmd <= 3) {
        isub[0] = cmd;
        eneset_set_act_cmnd(n++, w, a, sub, isub);
      } else if (cmd == 4 || cmd == 5 || cmd == 6 || cmd == 12 || cmd > 15) {
        eneset_set_act_cmnd(n++, w, a, sub, isub);
      } else if (cmd == 7) {
        w->barrel_ang_x = bits_float(a->param);
      } else if (cmd == 8) {
        w->barrel_ang_y = bits_float(a->param);
      } else if (cmd == 9) {
        sub[0] = bits_float(a->param);
      } else if (cmd == 10) {
        sub[1] = bits_float(a->param);
      } else if (cmd == 11) {
        w->pldist = bits_float(a->param);
      } else if (cmd == 13) {
        w->sw_scale = bits_float(a->param);
      } else if (cmd == 14) {
        evt = a->param;
      } else if (cmd == 15) {
        w->event_cnt = i32(a->param);
      }
    }
  }
  w->use_act_num = n;
  if (f & ENE_ATTR_GLO) {
    w->attr_position = 3;
    w->attr_original = 1;
  } else if (f & ENE_ATTR_ABS) {
    w->attr_position = 0;
  } else if (f & ENE_ATTR_SCR) {
    w->attr_position = 1;
  } else if (f & ENE_ATTR_LOC) {
    w->attr_position = 2;
  }
  for (int k = 0; k < 7; ++k) w->attr_level[k] = (f & (ENE_ATTR_LEVEL0 << k)) != 0;
  w->attr_pursuit = (f & ENE_ATTR_PURSUIT) != 0;
  w->attr_friend = (f & ENE_ATTR_FRIEND) != 0;
  w->attr_maintarget = (f & ENE_ATTR_MAINTARGET) != 0;
  w->attr_ooc = (f & ENE_ATTR_OUT_OF_CLRCND) != 0;
  w->attr_flare = (f & ENE_ATTR_FLARE) != 0;
  w->attr_strong = (f & ENE_ATTR_STRONG) != 0;
  w->attr_pak = (f & ENE_ATTR_PURSUIT_AND_KILL) != 0;
  w->attr_pe = (f & ENE_ATTR_PURSUIT_EMY) != 0;
  w->attr_fxk = (f & ENE_ATTR_FLY_XB70_KILL) != 0;
  w->attr_mk = (f & ENE_ATTR_MISSILE_KILL) != 0;
  w->attr_lxk = (f & ENE_ATTR_LAND_XB70_KILL) != 0;
  w->attr_cov = (f & ENE_ATTR_COVERING) != 0;
  // Accepts just the words the writer makes for a valid id: 0x30000 gives 3, while 0x30001 or
  // 0x90000 leaves 0.
  if (d->ene_id == ENE_ID_EVENT && (evt & 0xFFFF) == 0 && (evt >> 16) >= 1 && (evt >> 16) <= 8)
    w->event_id = i32(evt >> 16);
}

// Fills the list from the current scene. Without a scene or cuts, just the cursor changes.
void eneset_CutSetUp(EnesetCutList* list) {
  int current = 0;
  get_enecut(&current);
  list->cursor = current - 1 < 0 ? 0 : current - 1;
  const EneScnView scn = get_enescene();
  if (!scn || scn.cut_count() == 0) return;
  const int ncut = scn.cut_count() < ENESET_CUT_MAX ? scn.cut_count() : ENESET_CUT_MAX;
  for (int c = 0; c < ncut; ++c) {
    const EneCut* cut = scn.cut(c);
    EnesetCutWk& w = list->cut[c];
    std::snprintf(list->title[c], sizeof list->title[c], "CUT #%d ", list->title_counter++);
    w.int_frm = cut->count;
    if (cut->flag & ENE_CUT_ABS) w.attr_count = 0;
    else if (cut->flag & ENE_CUT_OFS) w.attr_count = 1;
    else if (cut->flag & ENE_CUT_DST) w.attr_count = 2;
    w.attr_imm = (cut->flag & ENE_CUT_IMM) != 0;
    const int nd = scn.dat_count(cut);
    int n = 0;
    for (int j = 0; j < nd && n < ENESET_ENEMY_MAX; ++j) {
      const EneDat* d = scn.dat(cut, j);
      // Beam ends take no row: a laser passes only with an id of its own and nothing to watch.
      if (!eneset_is_laser_kind(d->ene_id) || (d->watch == 0 && d->idno != 0))
        eneset_set_enedat_to_enesetwk(&w.enemy[n++], d, scn);
    }
    w.enemy_num = n;
    // Beam ends give their emitter its length back.
    for (int j = 0; j < nd; ++j) {
      const EneDat* d = scn.dat(cut, j);
      if (!eneset_is_laser_kind(d->ene_id) || d->watch == 0 || d->idno != 0) continue;
      for (int e = 0; e < n; ++e) {
        EnesetWk& em = w.enemy[e];
        if (em.ene_id != d->ene_id || em.idno != d->watch) continue;
        // An emitter at (0, 0, 0) and an end at (30, 0, -40) give 50.
        const Vector3f v(d->x - em.cp_pos.x, d->y - em.cp_pos.y, d->z - em.cp_pos.z);
        em.laser_dist = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      }
    }
  }
  list->num = ncut;
}

// Maps an editor cut to its place in the pack, where cuts without enemies are left out. With enemy
// counts 3, 0, 2, index 2 gives 1, and so does index 1, as the next kept cut. The result is -1 if
// no cut is kept.
int eneset_pack_cut_index(const EnesetCutList* list, int index) {
  const auto kept = [&](int c) { return c >= 0 && c < list->num && list->cut[c].enemy_num > 0; };
  int before = 0, total = 0;
  for (int c = 0; c < list->num; ++c) {
    if (!kept(c)) continue;
    if (c < index) ++before;
    ++total;
  }
  if (total == 0) return -1;
  // Beyond the last kept cut the last one is taken: counts 3, 2, 0 with index 2 give 1.
  return before >= total ? total - 1 : before;
}
