// Screen colour filters started by command 17, the depth-of-field request of
// the scene's windows, and the 2D overlays of SPR2D tracks.
#include <cstring>

#include "camera/camera.h"
#include "camera/coord.h"
#include "core/matrix.h"
#include "core/screen.h"
#include "render/filter.h"
#include "render/sprite.h"
#include "scene/autoscene.h"

namespace {

constexpr float kFilterPriority = 8;
constexpr u32 kSpr2dAttr = 0x4010000;

// The clamp comes before the cast because converting a negative or oversized float to u32 is
// undefined. The fraction is cut, so 127.5 gives 0x7F in the top byte; rgb must leave that byte
// zero because it is ORed in.
Color with_alpha(float a, u32 rgb) {
  a = a < 0 ? 0 : a > 255 ? 255 : a;
  return (u32(a) << 24) | rgb;
}

const ASD_NODE* first_node(const AUTOSCN* asw, const AS_TRACK& t) {
  const ASD_SPR2D_DAT* d = asw->data.at<ASD_SPR2D_DAT>(t.data);
  return d ? asw->data.at<ASD_NODE>(d->node) : nullptr;
}

// The raster position of a scene point under the current matrix.
Vector3f raster_of(const AUTOSCN* asw, const Vector3f& p) {
  // The point is placed by the current matrix first and then projected with the scene's camera.
  // With no usable camera, raster stays at the origin and is still converted to a frame position.
  Vector3f world, raster(0, 0, 0);
  prj_calc_point(&world, p);
  if (asw->cam_id >= 0 && push_camera(asw->cam_id)) {
    calc_coord_world2raster(world, &raster);
    pop_camera();
  }
  raster.z = 0;
  return calc_2d_frame_point(raster);
}

}  // namespace

bool set_autoscene_filter(AUTOSCN* asw, const SEQHEAD* head, const u8* payload) {
  if (!asw || !head || !payload) return false;
  for (AS_FILTER& f : asw->filter) {
    if (f.flag) continue;
    // A reused slot still holds its last frame count, so it is reset before the new request is
    // stored. When no slot is free the request is dropped and the caller gets false.
    f = AS_FILTER{};
    f.flag = 1;
    f.type = asd_word(payload, 0);
    f.duration = float(head->duration + 1);
    for (int i = 0; i < 4; ++i) f.other[i] = asd_word(payload, 1 + i);
    return true;
  }
  return false;
}

void ctrl_autoscene_filter(AUTOSCN* asw) {
  for (AS_FILTER& f : asw->filter) {
    if (!f.flag) continue;
    f.frame += asw->add_frame;
    // The test is strict so that a step landing exactly on duration is still drawn with r = 1.
    // With duration 31 and steps of 1, frame 31 stays on and the next step frees the slot.
    if (f.frame > f.duration) {
      f.frame = f.duration;
      f.flag = 0;
    }
  }
  if (asw->b_flt_dof) {
    FltReq req{};
    init_effect_filter_request(FILTER_TYPE_DEPTHOFFIELD, &req);
    req.duration = 1;
    req.param.dof.f_dof_max = asw->dof.f_dof_max;
    req.param.dof.b_dof_max = asw->dof.b_dof_max;
    set_effect_filter(&req);
  }
}

Color as_filter_color(const AS_FILTER& f) {
  // A zero duration counts as finished instead of dividing by zero. Type 6 at frame 15 of 30 has r
  // = 0.5 and gives 0x7F000000.
  const float r = f.duration > 0 ? f.frame / f.duration : 1;
  switch (f.type) {
    case 1:
      return 0xFFFFFFFFu;
    case 3:
      return 0xFF000000u;
    case 5:
      return with_alpha((1 - r) * 255, 0x000000);
    case 6:
      return with_alpha(r * 255, 0x000000);
    case 7:
      return with_alpha((1 - r) * 255, 0xFFFFFF);
    case 8:
      return with_alpha(r * 255, 0xFFFFFF);
    default:
      return 0;
  }
}

void disp_autoscene_filter(const AUTOSCN* asw) {
  for (const AS_FILTER& f : asw->filter) {
    const bool draws = f.type == 1 || f.type == 3 || (f.type >= 5 && f.type <= 8);
    if (f.flag && draws) put_spr_filter(as_filter_color(f), kFilterPriority);
  }
}

void init_spr2d_tracks(AUTOSCN* asw) {
  asw->spr2d.clear();
  for (AS_TRACK& t : asw->tracks) {
    if (t.kind != ASD_TRK_SPR2D) continue;
    AS_SPR2D s{};
    s.index = AS_SPR2D_LAYOUT;
    // The track keeps an index, not a pointer, because push_back can move the elements.
    // as_track_spr2d checks the kind and the range before using it.
    t.object = i32(asw->spr2d.size());
    asw->spr2d.push_back(s);
  }
}

AS_SPR2D* as_track_spr2d(AUTOSCN* asw, int track) {
  if (!asw || track < 0 || track >= int(asw->tracks.size())) return nullptr;
  const AS_TRACK& t = asw->tracks[size_t(track)];
  if (t.kind != ASD_TRK_SPR2D || t.object < 0 || t.object >= int(asw->spr2d.size())) return nullptr;
  return &asw->spr2d[size_t(t.object)];
}

void start_spr2d_track(AUTOSCN* asw, AS_TRACK* track, int duration) {
  if (AS_SPR2D* s = as_track_spr2d(asw, track->id)) {
    // This only leaves a request; the next ctrl_spr2d_track builds the overlay and replaces one
    // that is still running.
    s->flag |= AS_SPR2D_START;
    s->duration = float(duration);
  }
}

void ctrl_spr2d_track(AUTOSCN* asw, AS_TRACK* track) {
  AS_SPR2D* s = as_track_spr2d(asw, track->id);
  if (!s) return;
  const ASD_NODE* node = first_node(asw, *track);
  if (s->flag & AS_SPR2D_START) {
    s->flag = (s->flag | AS_SPR2D_ACTIVE) & ~AS_SPR2D_START;
    AetArgs args;
    init_aetargs(&args);
    args.attr |= kSpr2dAttr;
    args.index = u32(s->index);
    if (node)
      args.trans = raster_of(asw, Vector3f(node->translation[0], node->translation[1], node->translation[2]));
    s->aeth.dest();
    s->aeth.set(&args);
    s->aeth.layer("lock_on_01");
    s->aeth.marker("sta_s", "sta_e", "neu_s", "neu_e");
  }
  // An overlay of no duration stays as it started until the scene ends.
  if (!(s->flag & AS_SPR2D_ACTIVE) || s->duration <= 0) return;
  // The step that starts an overlay already counts, so with steps of 1 a duration of 30 ends on
  // the 30th call.
  s->duration -= asw->add_frame;
  if (s->duration <= 0) {
    s->duration = 0;
    s->flag &= ~AS_SPR2D_ACTIVE;
    s->aeth.dest();
    return;
  }
  if (node && node->animation) {
    Vector3f p(node->translation[0], node->translation[1], node->translation[2]);
    float* v[3] = {&p.x, &p.y, &p.z};
    for (int c = 0; c < 3; ++c) {
      const FCDATA fc = asw->data.curve(node->animation, c);
      // An axis without keys keeps the node's fixed translation.
      if (fc.keynum > 0) *v[c] = calc_fc_spline(&fc, asw->time);
    }
    Vector3f r = raster_of(asw, p);
    s->aeth.set_trans(r);
  }
  s->aeth.ctrl();
}

void disp_spr2d_tracks(AUTOSCN* asw) {
  for (const AS_TRACK& t : asw->tracks) {
    if (!(t.flag & 1)) continue;  // a closed track keeps its overlay but does not draw it
    AS_SPR2D* s = as_track_spr2d(asw, t.id);
    if (s && (s->flag & AS_SPR2D_ACTIVE)) s->aeth.disp();
  }
}

void release_spr2d_tracks(AUTOSCN* asw) {
  for (AS_SPR2D& s : asw->spr2d) s.aeth.dest();
  // Tracks keep their old index, but with the list empty the range check in as_track_spr2d answers
  // null.
  asw->spr2d.clear();
}
