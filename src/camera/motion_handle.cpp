/*
 * Plays motions from a fixed pool whose slots are reached through handles with a generation.
 * Requests and setters only store values in the slot; ctrl_motion, called once per tick, starts
 * the requested motion or advances the frame, evaluates the pose and then runs the motion's head
 * program. Flags, signals and matrices read through the getters therefore describe the last
 * ctrl_motion, apart from what a request or setter has changed since. mot_init_motion must come
 * before mot_open, and the motion files must be loaded before a motion can start.
 */
#include "camera/motion_handle.h"

#include <cmath>
#include <cstring>
#include <new>

#include "camera/slot_handle.h"
#include "core/pause.h"
#include "core/prjutil.h"

const int tg_hara_ctg[1] = {2};
const int kg_hara_y[1] = {3};
const int hara_node_table[1] = {5};
const int kao_node_table[1] = {15};
// Columns follow mot_leaf_id, so LEAF_ASI_L is node 41 and LEAF_TE_R is node 31.
const int leaf_node_table[1][LEAF_MAX] = {{41, 48, 23, 31}};
const int mot_terminat_node[1][2] = {{6, 35}};

namespace {

Motion* motion_work = nullptr;
int motion_ctrl_max = 0;

// Replaces the evaluator work for the current bone. The new work has no previous pose to blend
// from, so the smoothing flags go back to M_SMTH_INIT alone, which makes the next mot_set_smth
// skip smoothing.
void new_work(Motion* m) {
  KV7M_FreeMotionWork(m->kv7m);
  m->kv7m = KV7M_InitMotionWorkEx(m->bone, get_bone_data(m->bone));
  m->smth.flag = M_SMTH_INIT;
}

// Wraps or clamps the wanted frame. With limit 60, a looping motion turns 62.5 into 2.5 and -3
// into 57, while a non-looping one stops at 60 or 0. Both raise mot_end. Exactly 60 stays 60 and
// raises nothing, because the comparison is strict.
void set_frame(Motion* m, float f) {
  if (!m->flag.set) return;
  MotionFrame& fr = m->frame;
  m->flag.mot_loop_trg = 0;
  m->flag.mot_end = 0;
  fr.next = f;
  if (m->flag.loop) {
    if (fr.limit <= 0.0f) {  // no period to wrap in
      fr.next = 0.0f;
      return;
    }
    while (f > fr.limit) {
      f -= fr.limit;
      m->flag.mot_end = m->flag.mot_loop_trg = 1;
    }
    fr.next = f;
    while (fr.next < 0.0f) {
      fr.next += fr.limit;
      m->flag.mot_end = m->flag.mot_loop_trg = 1;
    }
  } else if (f > fr.limit) {
    fr.next = fr.limit;
    m->flag.mot_end = 1;
  } else if (f < 0.0f) {
    fr.next = 0.0f;
    m->flag.mot_end = 1;
  }
}

// Applies the pending requests in order: limit first, then frame, so that a requested frame is
// capped by the new limit. With end 100, endup 40 and next 55, an end-up request gives limit 40
// and pulls the frame back to 40. Negative values mean no request. The request values are cleared
// afterwards, but the lowered limit stays for later ticks.
void update_frame(Motion* m) {
  MotionFrame& fr = m->frame;
  if (m->flag.endup_req && fr.endup >= 0.0f) {
    fr.req_limit = fr.endup;
    m->flag.endup_req = 0;
  }
  if (fr.req_limit >= 0.0f) {
    float lim = std::fmin(fr.req_limit, fr.end);
    fr.limit = lim;
    fr.next = std::fmin(fr.next, lim);
  }
  if (fr.req >= 0.0f) fr.next = std::fmin(fr.req, fr.limit);
  fr.req = fr.req_limit = -1.0f;
  fr.crnt = fr.next;
}

// The set bits of the id are dropped and set 0 is used; an empty set gives index 0.
int clamp_motion(int mot_no) {
  int idx = get_motion_index(mot_no), num = get_motion_num(0);
  if (idx >= num) idx = num > 0 ? num - 1 : 0;
  return get_motion(0, idx);
}

}  // namespace

void mot_init_motion(int max) {
  mot_dest_motion();
  if (max <= 0) return;
  if (max > MOT_POOL_MAX) max = MOT_POOL_MAX;
  motion_work = new (std::nothrow) Motion[size_t(max)]();
  motion_ctrl_max = motion_work ? max : 0;
}

void mot_dest_motion() {
  // Evaluator works are freed through mot_close, which needs the pool and its count still in
  // place.
  for (int i = 0; i < motion_ctrl_max; ++i)
    if (motion_work[i].flag.open) mot_close(make_slot_handle(i, motion_work[i].generation));
  delete[] motion_work;
  motion_work = nullptr;
  motion_ctrl_max = 0;
}

Motion* mot_get_motion(int handle) { return find_slot_handle(motion_work, motion_ctrl_max, handle); }

int mot_open() {
  for (int i = 0; i < motion_ctrl_max; ++i) {
    Motion* m = &motion_work[i];
    if (m->flag.open) continue;
    // Taken before the slot is wiped and written back after, so that a handle from the slot's
    // former use differs from the new one.
    u32 gen = next_slot_generation(m->generation);
    *m = Motion();
    m->generation = gen;
    m->handle = make_slot_handle(i, gen);
    m->flag.open = m->flag.loop = 1;
    m->crnt = m->req = m->last = -1;
    // Zero would count as a request for frame 0 or a limit of 0, so "none" has to be negative.
    m->frame.req = m->frame.req_limit = m->frame.endup = -1.0f;
    m->frame.speed = m->frame.base_speed = 1.0f;
    m->smth.leng = 1.0f;
    m->smth.flag = M_SMTH_INIT;
    m->motd_kamae = m->motd_se = m->motd_endup = -1;
    for (LeafCtrl& l : m->leaf.ctrl) l.nid = -1;
    new_work(m);
    return m->handle;
  }
  return MOT_HANDLE_NONE;
}

void mot_close(int handle) {
  Motion* m = mot_get_motion(handle);
  if (!m) return;
  KV7M_FreeMotionWork(m->kv7m);
  m->kv7m = nullptr;
  m->flag = MotionFlag();
}

// Only records the request; ctrl_motion starts the motion. Loop and speed are reset here, so
// mot_set_loop and mot_set_speed must follow this call, not precede it.
void mot_req_mot_force(int handle, int mot_no) {
  Motion* m = mot_get_motion(handle);
  if (!m) return;
  m->req = mot_no;
  m->flag.set_req = 1;
  m->flag.loop = 0;
  m->flag.mot_end = 0;
  m->frame.speed = 1.0f;
}

void mot_req_mot_change(int handle, int mot_no) {
  Motion* m = mot_get_motion(handle);
  if (m && mot_no != m->crnt) mot_req_mot_force(handle, mot_no);
}

// The parameter must be called handle, and a statement with a top-level comma needs its own
// parentheses, or the preprocessor splits it into two arguments.
#define MOT_SET(name, stmt)                   \
  void name {                                 \
    if (Motion* m = mot_get_motion(handle)) { \
      stmt;                                   \
    }                                         \
  }
MOT_SET(mot_set_speed(int handle, float v), m->frame.speed = v)
MOT_SET(mot_set_base_speed(int handle, float v), m->frame.base_speed = v)
MOT_SET(mot_set_frame(int handle, float v), m->frame.req = v)
MOT_SET(mot_set_frame_limit(int handle, float v), m->frame.req_limit = v)
MOT_SET(mot_set_loop(int handle, int v), m->flag.loop = u32(v & 1))
MOT_SET(mot_req_mot_endup(int handle), m->flag.endup_req = 1)
MOT_SET(mot_set_smth_yrot(int handle, float v), (m->smth.flag |= M_SMTH_YROT, m->smth.yrot = v))
#undef MOT_SET

void mot_set_bone(int handle, int bone) {
  Motion* m = mot_get_motion(handle);
  if (!m || m->bone == bone) return;
  m->bone = bone;
  new_work(m);
}

// Starts blending from the previous pose over leng frames. The rate uses the speed at the time of
// the call, so set the speed first: speed 1 and leng 4 give 0.25. A rate of 1 or more, or leng 0,
// turns smoothing off. That path and the M_SMTH_INIT path overwrite all smoothing flags, so
// mot_set_smth_yrot belongs after this call.
void mot_set_smth(int handle, float leng) {
  Motion* m = mot_get_motion(handle);
  if (!m) return;
  MotionSmooth& s = m->smth;
  if (s.flag & M_SMTH_INIT) {
    s = MotionSmooth{0.0f, 1.0f, 0.0f, 0};
    return;
  }
  s.flag |= M_SMTH_ON | M_SMTH_SAVE;
  if (m->motd_kind & 0x20000) s.flag |= M_SMTH_TAKE_YOFS;
  s.leng = leng;
  s.rate = leng != 0.0f ? std::fabs(m->frame.speed / leng) : 1.0f;
  if (s.rate >= 1.0f) s.flag = 0, s.rate = 0.0f;
}

// Holds for one ctrl_motion, which clears the flag; set the goal again for each tick that needs
// it.
void mot_set_leaf(int handle, int leaf_id, int flag, const Vector3f& trans) {
  Motion* m = mot_get_motion(handle);
  if (!m || leaf_id < 0 || leaf_id >= LEAF_MAX) return;
  LeafCtrl& l = m->leaf.ctrl[leaf_id];
  l.flag = flag;
  l.nid = leaf_node_table[0][leaf_id];
  l.trans[0] = trans.x, l.trans[1] = trans.y, l.trans[2] = trans.z;
}

bool mot_get_leaf_orig(int handle, int leaf_id, Vector3f* out) {
  Motion* m = mot_get_motion(handle);
  if (!m || !out || leaf_id < 0 || leaf_id >= LEAF_MAX) return false;
  const float* t = m->leaf.ctrl[leaf_id].orig_trans;
  out->set(t[0], t[1], t[2]);
  return true;
}

#define MOT_GET(type, name, def, expr)        \
  type name(int handle) {                     \
    const Motion* m = mot_get_motion(handle); \
    return m ? (expr) : (def);                \
  }
MOT_GET(float, mot_get_speed, 0.0f, m->frame.speed)
MOT_GET(float, mot_get_base_speed, 0.0f, m->frame.base_speed)
MOT_GET(float, mot_get_frame, 0.0f, m->frame.crnt)
MOT_GET(float, mot_get_leng, 0.0f, m->frame.leng)
MOT_GET(int, mot_get_mot_no, -1, m->crnt)
MOT_GET(bool, mot_chk_mot_start, false, m->flag.mot_start != 0)
MOT_GET(bool, mot_chk_mot_end, false, m->flag.mot_end != 0)
MOT_GET(bool, mot_chk_mot_req, false, m->flag.set_req != 0)
MOT_GET(bool, mot_chk_mot_calced, false, m->flag.is_calced != 0)
MOT_GET(int, mot_chk_motd_se, -1, (m->motd_flag & 0x100) ? m->motd_se : -1)
MOT_GET(u32, mot_chk_motd_flag, 0u, m->motd_flag)
MOT_GET(u32, mot_chk_motd_kind, 0u, m->motd_kind)
MOT_GET(u32, mot_chk_motd_stat, 0u, m->motd_stat)
MOT_GET(int, mot_get_motd_kamae, -1, m->motd_kamae)
MOT_GET(float, mot_get_motd_revise, 0.0f, m->motd_revise)
MOT_GET(int, mot_get_nb_models, 0, m->kv7m ? int(m->kv7m->modelnum) : 0)
#undef MOT_GET

const Matrix4f* mot_get_matrix(int handle, int nid) {
  const Motion* m = mot_get_motion(handle);
  if (!m || !m->kv7m || nid < 0 || nid >= m->kv7m->modelnum) return nullptr;
  // Points into the evaluator work, so it ends when the handle is closed or the bone changes.
  return &m->kv7m->kinchn[nid].matrix;
}

int mot_get_evid() { return 0; }

void ctrl_motion(int handle) {
  Motion* m = mot_get_motion(handle);
  if (!m) return;
  if (m->flag.set_req) {
    m->last = m->crnt;
    m->crnt = clamp_motion(m->req);
    const int set = get_motion_xmb(m->crnt);
    if (m->bone != set) {
      m->bone = set;
      new_work(m);
    }
    MotionStreams s{};
    const MotionData* md = get_motion_data(m->crnt);
    if (md && get_motion_streams(m->crnt, &s)) KV7M_InitMotionData(m->kv7m, md, s);
    MotionFrame& fr = m->frame;
    fr.endup = -1.0f;
    // Read after KV7M_InitMotionData, since start and end come from the work.
    fr.crnt = fr.next = m->kv7m ? m->kv7m->start : 0.0f;
    fr.end = fr.limit = m->kv7m ? m->kv7m->end : 0.0f;
    fr.leng = fr.end - fr.crnt;
    // A new motion starts clean: an end-up request belonged to the old one.
    MotionFlag keep{};
    // Whatever is not copied is dropped, set_req included, which marks the request as handled.
    keep.open = m->flag.open, keep.loop = m->flag.loop, keep.mirror = m->flag.mirror;
    keep.mirror_req = m->flag.mirror_req;
    keep.set = keep.mot_start = 1;
    m->flag = keep;
  } else if (m->flag.set) {
    set_frame(m, m->frame.crnt + m->frame.base_speed * m->frame.speed * get_global_time_ratio());
    if (m->smth.flag & M_SMTH_ON) {
      // From 0.25 with speed 1 and leng 4, the ticks use 0.5, 0.75 and 1.0; the next sum, 1.25,
      // ends the smoothing. The global time ratio plays no part here.
      m->smth.rate += std::fabs(m->frame.speed / m->smth.leng);
      if (m->smth.rate > 1.0f) m->smth.flag &= ~M_SMTH_ON, m->smth.rate = 0.0f;
    }
    // A loop wrap counts as a start, so set_mothead rewinds the head program for the new pass.
    m->flag.mot_start = m->flag.mot_loop_trg;
  } else {
    return;
  }
  update_frame(m);
  const int b = 0;  // skeleton 0 is the only one
  // Smoothing and leaves are not tied to a work, so they are passed each time, unused leaves too;
  // otherwise values from another handle could remain.
  KV7M_SetSmooth(m->smth.flag, m->smth.rate, m->smth.yrot, tg_hara_ctg[b], kg_hara_y[b]);
  for (int i = 0; i < LEAF_MAX; ++i) {
    KV7M_SetLeaf(i, &m->leaf.ctrl[i]);
    m->leaf.ctrl[i].flag = 0;
  }
  KV7M_CalcMotion(m->kv7m, m->frame.crnt);
  for (int i = 0; i < LEAF_MAX; ++i) {
    KV7M_GetLeaf(i, &m->leaf.ctrl[i]);
    m->leaf.ctrl[i].flag = 0;
  }
  // Must precede ctrl_motd_prog, so that commands at the first frame run in this same tick.
  if (m->flag.mot_start) set_mothead(m);
  ctrl_motd_prog(m);
  // These flags serve a single evaluation; M_SMTH_ON stays until the rate passes 1.
  m->smth.flag &= ~(M_SMTH_INIT | M_SMTH_SAVE | M_SMTH_YROT | M_SMTH_TAKE_YOFS);
  m->flag.is_calced = 1;
  m->frame.req = m->frame.req_limit = -1.0f;
}

const MotheadPair mothead_list[] = {{-1, nullptr}};

namespace {
const MotheadPair* g_mothead_list = mothead_list;

// Words of a program command.
int command_words(i32 type) { return type >= MHPD_EQUIP && type <= MHPD_CLR_STAT ? 3 : 2; }
}  // namespace

// The list is kept by pointer and must outlive its use; an entry with mot_no -1 has to end it.
void set_mothead_list(const MotheadPair* list) { g_mothead_list = list ? list : mothead_list; }

const i32* get_mothead(int mot_no) {
  if (mot_no < 0) return nullptr;
  for (const MotheadPair* p = g_mothead_list; p->mot_no != -1; ++p)
    if (p->mot_no == mot_no) return p->list;
  return nullptr;
}

const i32* find_mothead_header(const i32* mh, int type) {
  if (!mh) return nullptr;
  // Stops at MHD_PROG_START because the words behind it are not type and value pairs.
  for (; *mh != MHD_PROG_START && *mh != MHD_END; mh += 2)
    if (*mh == type) return mh;
  return nullptr;
}

void set_mothead(Motion* m) {
  if (!m) return;
  m->mothead = get_mothead(m->crnt);
  m->motd_endup = -1;
  m->motd_prog = nullptr;
  m->motd_flag = m->motd_stat = m->motd_kind = 0;
  m->motd_kamae = -1;
  m->motd_revise = 0.0f;
  m->motd_height = 0.0f;
  m->motd_se = -1;
  for (const i32* e = m->mothead; e && *e != MHD_END; e += 2) {
    if (*e == MHD_PROG_START) {
      m->motd_prog = e + 1;
      break;
    }
    const i32 v = e[1];
    switch (*e) {
      case MHD_KIND:
        m->motd_kind |= u32(v);
        break;
      case MHD_HEIGHT:
        // Stored in thousandths: 1500 becomes 1.5.
        m->motd_height = float(v) * 0.001f;
        break;
      case MHD_KAMAE:
        m->motd_kamae = v;
        break;
      case MHD_REVISE:
        // Degrees to radians: 90 becomes about 1.571.
        m->motd_revise = float(v) * 0.017453292f;
        break;
      case MHD_ENDUP:
        m->motd_endup = v;
        break;
      default:
        break;  // unknown entries are stepped over
    }
  }
  if (m->motd_endup >= 0) m->frame.endup = float(m->motd_endup);
}

// Runs the commands whose frame has been reached and keeps the position for the next tick, so each
// runs once per pass. They must be sorted by frame, since the first later one stops the loop: with
// frames 0, 5 and 12, frame 6 runs two and leaves the third. Flags and se are rebuilt each tick,
// so a signal lasts one tick.
void ctrl_motd_prog(Motion* m) {
  if (!m || !m->motd_prog) return;
  u32 flag = 0;
  i32 se = -1;
  const i32* p = m->motd_prog;
  for (;;) {
    const i32 type = p[0];
    // The type is tested first, as an end mark need not have a frame word after it.
    if (type < 0 || type > MHPD_LAST || float(p[1]) > m->frame.crnt) break;
    flag |= 1u << type;
    switch (type) {
      case 4:
        m->motd_kind |= 0x20;
        break;
      case 5:
        m->motd_kind &= ~0x20u;
        break;
      case MHPD_SE:
        se = p[2];
        break;
      case MHPD_SET_STAT:
        m->motd_stat |= u32(p[2]);
        break;
      case MHPD_CLR_STAT:
        m->motd_stat &= ~u32(p[2]);
        break;
      default:
        break;  // a signal for the caller
    }
    p += command_words(type);
  }
  m->motd_prog = p;
  m->motd_flag = flag;
  m->motd_se = se;
}

// Evaluates the motion at its end frame in a temporary work and reads the hara node's matrix;
// nothing is subtracted for the start pose. On failure v keeps its old content. It overwrites the
// evaluator's smoothing and leaf settings, so it must not run between setting those and
// KV7M_CalcMotion.
Vector3f* get_motion_move_vec(int mot_no, Vector3f* v) {
  if (!v) return v;
  const int mot = clamp_motion(get_motion(0, get_motion_index(mot_no)));
  const MotionData* md = get_motion_data(mot);
  MotionStreams s{};
  if (!md || !get_motion_streams(mot, &s)) return v;
  KV7MWORK* w = KV7M_InitMotionWorkEx(0, get_bone_data(0));
  if (!w) return v;
  KV7M_InitMotionData(w, md, s);
  KV7M_SetSmooth(0, 0.0f, 0.0f, tg_hara_ctg[0], kg_hara_y[0]);
  LeafCtrl none{};
  for (int i = 0; i < LEAF_MAX; ++i) KV7M_SetLeaf(i, &none);
  KV7M_CalcMotion(w, w->end);
  const int hara = hara_node_table[0];
  if (hara < w->modelnum) w->kinchn[hara].matrix.get(v);
  KV7M_FreeMotionWork(w);
  return v;
}

const char* get_motd_kind_name(int) { return ""; }
