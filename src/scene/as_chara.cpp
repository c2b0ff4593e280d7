// CHARA tracks: a character per track, placed along its node chain (or on an
// object node's matrix), shown by visibility group, with motions and hands
// from the track's commands.
#include <cstring>

#include "camera/motion.h"
#include "chara/rob.h"
#include "core/matrix.h"
#include "render/objset.h"
#include "scene/autoscene.h"

namespace {

constexpr u32 kNoCharacter = 0x80000000u;
constexpr u32 kRobHidden = 0x4000;
constexpr u32 kTrackSetLoaded = 0x2;
// Upper limit on the walk, so a chain that loops back on itself still ends after 64 nodes.
constexpr int kChainMax = 64;

// Walks the node chain under the current matrix.
void place_chain(AUTOSCN* asw, AS_CHARA* c) {
  u32 off = c->data->node;
  for (int n = 0; off && n < kChainMax; ++n) {
    const ASD_NODE* node = asw->data.at<ASD_NODE>(off);
    if (!node) break;
    Vector3f t(node->translation[0], node->translation[1], node->translation[2]);
    Vector3f r(node->rotation[0], node->rotation[1], node->rotation[2]);
    Vector3f s(node->scale[0], node->scale[1], node->scale[2]);
    bool animated = false;
    if (node->animation) {
      float* dst[9] = {&t.x, &t.y, &t.z, &r.x, &r.y, &r.z, &s.x, &s.y, &s.z};
      for (int k = 0; k < ASD_ANIME_CURVES; ++k) {
        // A curve without keys is skipped, so its component keeps the node's stored value and does
        // not count as animation.
        const FCDATA fc = asw->data.curve(node->animation, k);
        if (fc.keynum <= 0) continue;
        animated = true;
        const float v = calc_fc_spline(&fc, asw->time);
        // Curves 0 to 8 replace translation, rotation and scale in the order of dst. Curve 9 below
        // 0.5 clears the visible bit, and curve 10 holds transparency, so a value of 0.25 gives
        // alpha 0.75.
        if (k < 9)
          *dst[k] = v;
        else if (k == 9 && v < 0.5f)
          c->flags &= ~1u;
        else if (k == 10)
          c->alpha = 1 - v;
      }
    }
    // A constraint replaces the current matrix with the object node's, dropping what the earlier
    // nodes of the chain built up. An index outside the matrices leaves the current matrix alone.
    if (node->constraint) {
      const ASD_OBJ_NODE* on = asw->data.at<ASD_OBJ_NODE>(node->constraint);
      if (on && on->matrix >= 0 && size_t(on->matrix) < asw->matrices.size())
        prj_load_matrix(asw->matrices[size_t(on->matrix)]);
    }
    // A constrained node with no keyed curve sits exactly on the object's matrix and its stored
    // values are ignored. With at least one keyed curve, the whole transform is applied on top.
    if (!node->constraint || animated) {
      prj_translate(t);
      prj_rotate_zyx(r);
      prj_scale(s);
    }
    off = node->children;  // the chain runs on through children; num_of_child is never set
  }
}

}  // namespace

void init_chara_tracks(AUTOSCN* asw) {
  asw->charas.clear();
  for (AS_TRACK& t : asw->tracks) {
    if (t.kind != ASD_TRK_CHARA) continue;
    const ASD_CHARA_DAT* d = asw->data.at<ASD_CHARA_DAT>(t.data);
    if (!d) continue;
    AS_CHARA c{};
    c.data = d;
    c.alpha = 1;
    c.matrix.setIdentity();
    const int id = get_rob_chara_id_from_name(asw->data.cstr(d->name));
    c.chara_id = id < 0 ? 0 : id;
    if (d->flags & kNoCharacter) {
      t.flag &= ~1;
      continue;
    }
    c.flags = 1;
    c.robot = rob_open();
    if (c.robot) {
      rob_set_chara(c.robot, c.chara_id);
      rob_set_screen_clip(c.robot, false);
      rob_set_shadow_type(c.robot, 1);
      rob_set_request_mode(c.robot, true);
    }
    if (load_objset(OBJSET_INDEX(get_chara_xmtset_id(c.chara_id)))) t.flag |= kTrackSetLoaded;
    // Taken before push_back, this is the index the new entry will have. An index stays valid when
    // the vector grows, where a pointer might not.
    t.object = i32(asw->charas.size());
    asw->charas.push_back(c);
  }
}

AS_CHARA* as_track_chara(AUTOSCN* asw, int track) {
  if (!asw || track < 0 || track >= int(asw->tracks.size())) return nullptr;
  const AS_TRACK& t = asw->tracks[size_t(track)];
  if (t.kind != ASD_TRK_CHARA || t.object < 0 || t.object >= int(asw->charas.size())) return nullptr;
  return &asw->charas[size_t(t.object)];
}

void ctrl_chara_track(AUTOSCN* asw, AS_TRACK* track) {
  AS_CHARA* c = as_track_chara(asw, track->id);
  if (!c || !c->robot) return;
  c->alpha = 1;
  // A pause returns before the visible bit is set again, so the test uses the bit left by the last
  // running step.
  if (asw->flag & AS_FLAG_PAUSE) {
    if (c->flags & 1) rob_req_disp(c->robot, true);  // keeps its last pose on screen
    return;
  }
  rob_req_ctrl(c->robot, true);
  // place_chain can clear this bit but not set it, so it is set again first; otherwise a character
  // hidden once by curve 9 would stay hidden.
  c->flags |= 1;
  const int group = int(c->data->flags & 31);
  bool shown = true;
  // Group 0 is exempt: its bit in the mask is ignored.
  if (group != 0 && (asw->chara_group_mask & (1u << group))) {
    rob_set_flag(c->robot, kRobHidden);
    shown = false;
  } else {
    rob_clr_flag(c->robot, kRobHidden);
  }
  // The chain is applied on top of the caller's current matrix, and the push and pop give that
  // matrix back unchanged.
  prj_push_matrix();
  place_chain(asw, c);
  prj_get_matrix(&c->matrix);
  prj_pop_matrix();
  if (shown && (c->flags & 1)) rob_req_disp(c->robot, true);
  rob_set_alpha(c->robot, c->alpha);
  rob_set_base_matrix(c->robot, &c->matrix);
}

void release_chara_tracks(AUTOSCN* asw) {
  for (AS_TRACK& t : asw->tracks) {
    AS_CHARA* c = as_track_chara(asw, t.id);
    if (!c) continue;
    if (c->robot) rob_close(c->robot);
    // The set id is worked out from the character, so this must run before the entries are
    // cleared. The flag limits the release to sets that were loaded for this track.
    if (t.flag & kTrackSetLoaded) free_objset(OBJSET_INDEX(get_chara_xmtset_id(c->chara_id)));
    t.flag &= ~kTrackSetLoaded;
    t.object = -1;
  }
  asw->charas.clear();
}

void set_chara_motion(AUTOSCN* asw, AS_TRACK* track, const SEQHEAD* head, const u8* payload) {
  AS_CHARA* c = as_track_chara(asw, track->id);
  if (!c || !c->robot) return;
  const ASD_DATA* h = asw->data.header();
  c->mot_id = (h && (h->flags & ASD_FLAG_MOTION_NAME)) ? get_motid(asw->data.cstr(u32(asd_word(payload, 0))))
                                                       : asd_word(payload, 0);
  // Frames in the record count from 1 and the motion's from 0: first 1 starts at frame 0, and last
  // 60 sets the limit to 59.
  const i32 first = asd_word(payload, 1), last = asd_word(payload, 2);
  c->mot_repeat = i32(asd_float(payload, 3));
  const float divisor = asd_float(payload, 4);
  // The record stores a divisor: 2 gives speed 0.5, and 0 gives speed 1 instead of a division by
  // zero.
  c->mot_speed = divisor != 0 ? 1 / divisor : 1;
  rob_change_motion(c->robot, c->mot_id);
  // A record run late starts its motion that many frames in.
  rob_set_motion_frame(c->robot, float(first - 1) + float(asw->intframe - head->frame));
  rob_set_motion_frame_limit(c->robot, float(last - 1));
  rob_set_motion_speed(c->robot, c->mot_speed);
  rob_set_motion_trans_cancel(c->robot, false);
}

void set_chara_hand(AUTOSCN* asw, AS_TRACK* track, const u8* payload) {
  AS_CHARA* c = as_track_chara(asw, track->id);
  if (!c || !c->robot) return;
  i16 form, hand;
  std::memcpy(&form, payload, 2);
  std::memcpy(&hand, payload + 2, 2);
  // The hand is clamped to 0..2; then 2 selects hand 1, while 0 and 1 both select hand 0.
  if (hand < 0) hand = 0;
  if (hand >= 3) hand = 2;
  rob_change_hand(c->robot, hand == 2 ? 1 : 0, asd_get_hand_kind(form));
}

ROB* get_autoscene_robot(int id) {
  AS_CHARA* c = as_track_chara(get_autoscene_work(), id);
  return c ? c->robot : nullptr;
}

void disable_autoscene_chara_group(int group, int disable) {
  AUTOSCN* a = get_autoscene_work();
  if (!a) return;
  const u32 bit = 1u << (group & 31);
  a->chara_group_mask = disable ? (a->chara_group_mask | bit) : (a->chara_group_mask & ~bit);
}

void disp_autoscene_shadowvolume() { disp_chara_shadowvolume(get_autoscene_work()); }

void disp_chara_shadowvolume(AUTOSCN* a) {
  if (!a || a->stat != AS_STAT_PLAY) return;
  for (const AS_TRACK& t : a->tracks) {
    if (!(t.flag & 1)) continue;
    AS_CHARA* c = as_track_chara(a, t.id);
    // The visible bit was left by the last ctrl_chara_track, so a character hidden by curve 9 gets
    // no shadow volume here.
    if (c && c->robot && (c->flags & 1)) rob_disp_sdv(c->robot);
  }
}
