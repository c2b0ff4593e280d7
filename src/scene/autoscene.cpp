#include "scene/autoscene.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "camera/camera.h"
#include "cabinet/network.h"
#include "core/file.h"
#include "core/handle.h"
#include "core/matrix.h"
#include "core/namedb.h"
#include "core/pause.h"
#include "core/prjutil.h"
#include "enemy/bullet.h"
#include "core/task.h"
#include "io/switch.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "render/graphics.h"
#include "render/shadow.h"
#include "render/sprite.h"
#include "scene/as_func.h"
#include "scene/caption.h"
#include "sound/sound.h"
#include "sound/stream.h"

namespace {

constexpr int kRecordSlots = 4;
constexpr float kEarlySkipFrames = 60;  // one second
constexpr u32 kChainKeep = AS_FLAG_ENDSTOP | AS_FLAG_SKIP_LAST | AS_FLAG_PLAY_NEXT | AS_FLAG_RUN_TO_END;
constexpr u32 kSkipChainKeep = AS_FLAG_ENDSTOP | AS_FLAG_PLAY_NEXT;
constexpr u32 kCommSkipRequest = 0x8000;
constexpr int kSkipLayout = 0x20016;
constexpr float kSceneCaptionY = 188;  // scene subtitles sit above the lower letter-box bar

struct AutoSceneManager {
  AUTOSCN autoscene;
};

AUTOSCN* g_record[kRecordSlots];
u16 g_gen[kRecordSlots];
THD thd_autoscene;

bool real_start_pressed() {
  const tag_SwData* sw = get_switch(0);
  return sw && (sw->trg & 1u);
}
u32 real_get_comm_skip() { return get_comm_skip_autoscene(); }
void real_set_comm_skip(u32 w) { set_comm_skip_autoscene(w); }
void real_play_sound(int code) { request_sound(code); }
void real_shot_bullet(const BltArgs* args) { shot_bullet(args); }

const AsEnv kDefaultEnv = {real_start_pressed, get_main_mode,      is_game_disable_mask, is_comm_game,
                           is_game_single,     real_get_comm_skip, real_set_comm_skip,   set_comm_timing2,
                           get_comm_timing2,   real_play_sound,    real_shot_bullet};

int slot_of(const AUTOSCN* asw) {
  for (int i = 0; i < kRecordSlots; ++i)
    if (g_record[i] == asw) return i;
  return -1;
}

void new_handle(AUTOSCN* asw) {
  const int s = slot_of(asw);
  if (s < 0) return;
  g_gen[s] = prj::SlotHandle::next_gen(g_gen[s]);
  asw->handle = prj::SlotHandle::make(u32(s), g_gen[s]);
}

i16 req_attr(const AUTOSCN* asw) { return asw->asdtbl_req ? asw->asdtbl_req->attr : 0; }

void call(AsHookFunc fn, const AUTOSCN* asw) {
  if (fn) fn(asw->handle);
}

bool linked(const AUTOSCN* asw) { return asw->env->is_comm_game() && !asw->env->is_game_single(); }

void reset_clock(AUTOSCN* asw) {
  asw->time_max = asw->time = asw->frame = asw->frame_last = 0;
  asw->intframe = 0;
  asw->time_track = nullptr;
  asw->time_speed = asw->play_speed = asw->play_speed_ext = 1;
  asw->work = nullptr;
  asw->camera = AS_CAMERA{};
  asw->cam_ofs_id = -1;
  asw->cam_use_fvp = false;
  asw->base_matrix.setIdentity();
}

// A code whose track kind is fixed acts only on a track of that kind.
bool kind_fits(i32 code, i32 kind) {
  switch (code) {
    case ASD_SEQ_MOTION:
    case ASD_SEQ_HAND: return kind == ASD_TRK_CHARA;
    case ASD_SEQ_AIRCRAFT: return kind == ASD_TRK_OBJECT;
    case ASD_SEQ_SPR2D: return kind == ASD_TRK_SPR2D;
    case ASD_SEQ_CLOSE_SELF: return kind != ASD_TRK_CTRL;
    default: return true;
  }
}

void exec_command(AUTOSCN* asw, AS_TRACK* t, const SEQHEAD* s, const u8* pay) {
  if (!kind_fits(s->command, t->kind)) return;
  const ASD_DATA* h = asw->data.header();
  // A skipped scene, one running to its end and the finishing pass make no
  // further sound; a skipped scene and one running to its end start no effect.
  const bool effects_ok = !(asw->flag & (AS_FLAG_SKIPPED | AS_FLAG_RUN_TO_END));
  const bool sound_ok = h && (h->flags & ASD_FLAG_SOUND_NAME) && effects_ok && !(asw->flag & AS_FLAG_FINISHING);
  switch (s->command) {
    case ASD_SEQ_SOUND:
      if (sound_ok) request_sound_autoscene(get_sound_code(asw->data.cstr(u32(asd_word(pay, 0)))));
      break;
    case ASD_SEQ_VOICE:
      if (sound_ok) {
        set_voice_caption(get_voice_code(asw->data.cstr(u32(asd_word(pay, 0)))));
        set_caption_offset(0, kSceneCaptionY);
        set_caption_background(false);
        set_caption_noise(false);
        asw->voice_frame = std::max(asw->voice_frame, s->duration);
      }
      break;
    case ASD_SEQ_CAPTION: set_caption(asd_word(pay, 0), asd_word(pay, 1)); break;
    case ASD_SEQ_EFFECT:
      if (effects_ok) set_autoscene_effect(asw, s, pay, t->id);
      break;
    case ASD_SEQ_ACTION: set_autoscene_action_command(asw, s, pay, t->id); break;
    case ASD_SEQ_AIRCRAFT: set_object_aircraft_switch(asw, t, u32(asd_word(pay, 0))); break;
    case ASD_SEQ_FILTER: set_autoscene_filter(asw, s, pay); break;
    case ASD_SEQ_MOTION: set_chara_motion(asw, t, s, pay); break;
    case ASD_SEQ_HAND: set_chara_hand(asw, t, pay); break;
    case ASD_SEQ_SPR2D: start_spr2d_track(asw, t, s->duration); break;
    case ASD_SEQ_CLOSE_SELF: t->flag &= ~1; break;
    case ASD_SEQ_CLOSE_TRACK: {
      const i32 trax = asd_word(pay, 0);
      if (trax >= 0 && trax < i32(asw->tracks.size())) asw->tracks[size_t(trax)].flag &= ~1;
      break;
    }
    case ASD_SEQ_NEXT_SCENE: {
      const i32 id = asd_word(pay, 0);
      if (is_valid_asid(id)) asw->next_id = id;
      else prj_tracef("autoscene: scene %d chains to unknown scene %d\n", asw->id, id);
      break;
    }
    default: break;  // the other codes are the command hook's
  }
}

void run_commands(AUTOSCN* asw, size_t index) {
  AS_TRACK* t = &asw->tracks[index];
  while (t->flag & 1) {
    const SEQHEAD* s = asw->data.seq(t->seq);
    if (!s || s->frame > asw->intframe) break;
    const u8* pay = asw->data.payload(t->seq);
    t->seq = asw->data.next_seq(t->seq);
    exec_command(asw, t, s, pay);
    if (asw->xcmdfunc) asw->xcmdfunc(asw->handle, AsTrackRef{asw->handle, t->id}, s);
    t = &asw->tracks[index];
  }
}

void track_ctrl(AUTOSCN* asw) {
  ctrl_camera_track(asw);
  prj_push_load_matrix(asw->base_matrix);
  const bool paused = asw->flag & AS_FLAG_PAUSE;
  for (size_t i = 0; i < asw->tracks.size(); ++i) {
    const AS_TRACK& t = asw->tracks[i];
    if (!(t.flag & 1) || (paused && !(t.flag & 0x100))) continue;
    run_commands(asw, i);
    if (asw->tracks[i].kind == ASD_TRK_OBJECT) ctrl_object_track(asw, &asw->tracks[i]);
    else if (asw->tracks[i].kind == ASD_TRK_SPR2D) ctrl_spr2d_track(asw, &asw->tracks[i]);
    else if (asw->tracks[i].kind == ASD_TRK_CHARA) ctrl_chara_track(asw, &asw->tracks[i]);
  }
  prj_pop_matrix();
}

void track_init(AUTOSCN* asw) {
  asw->tracks.clear();
  const int nfile = asw->data.num_tracks();
  int nprog = 0;
  const ASD_PROGRAM_TRACK* prog = asw->asdtbl ? asw->asdtbl->program_track : nullptr;
  while (prog && prog[nprog].kind != ASD_TRK_END && nprog < 256) ++nprog;
  asw->tracks.reserve(size_t(nfile + nprog));
  for (int i = 0; i < nfile + nprog; ++i) {
    AS_TRACK t{1, i, 0, nullptr, 0, 0, 0};
    if (i < nfile) {
      t.trax = asw->data.track(i);
      t.kind = t.trax->kind;
      t.data = t.trax->data;
      t.seqdat = t.seq = t.trax->seqdat;
    } else {
      t.kind = prog[i - nfile].kind;
    }
    if (t.kind == ASD_TRK_CHARA || t.kind == ASD_TRK_FILTER) t.flag |= 0x100;
    asw->tracks.push_back(t);
    AS_CAMERA& cam = asw->camera;
    if (t.kind == ASD_TRK_CAMERA && cam.num_of_data < AS_CAMERA_MAX) {
      if (const ASD_CAM_DAT* c = asw->data.at<ASD_CAM_DAT>(t.data)) cam.list[cam.num_of_data++] = c;
    } else if (t.kind == ASD_TRK_TIME && t.data) {
      asw->time_track = &asw->tracks.back();
    } else if (t.kind == ASD_TRK_CAMCTRL && t.data) {
      cam.has_ctrl = true;
      cam.ctrl = asw->data.curve(t.data, 0);
    }
  }
  init_object_tracks(asw);
  init_spr2d_tracks(asw);
  init_chara_tracks(asw);
  init_camera_track(asw);
}

void track_dest(AUTOSCN* asw) {
  release_object_tracks(asw);
  release_spr2d_tracks(asw);
  release_chara_tracks(asw);
  release_camera_track(asw);
  asw->tracks.clear();
  asw->time_track = nullptr;
}

void start_internal(AUTOSCN* asw) {
  const i16 attr = req_attr(asw);
  asw->stat = AS_STAT_PLAY;
  asw->flag |= AS_FLAG_VISTA_IN;
  asw->flag &= ~AS_FLAG_SKIPPABLE;
  if (attr & (ASD_ATTR_SKIP | ASD_ATTR_SKIP_LAST)) asw->flag |= AS_FLAG_SKIPPABLE;
  asw->group = (attr & 0xF00) ? (attr >> 8) & 15 : 0;
  asw->group_matched = false;
  asw->initfunc = find_as_func(asw->id, AS_FUNC_INIT);
  asw->ctrlfunc = find_as_func(asw->id, AS_FUNC_CTRL);
  asw->dispfunc = find_as_func(asw->id, AS_FUNC_DISP);
  asw->destfunc = find_as_func(asw->id, AS_FUNC_DEST);
  asw->xcmdfunc = find_as_xcmd_func(asw->id);
  asw->flag |= AS_FLAG_PLAY_NEXT;
  reset_clock(asw);
  asw->origin = AS_ORIGIN{};
  if (const ASD_COMMON_DAT* c = asw->data.common(); c && c->origin) {
    asw->origin.has = true;
    for (int i = 0; i < ASD_ORIGIN_CURVES; ++i) asw->origin.dat[i] = asw->data.curve(c->origin, i);
  }
  track_init(asw);
  init_stage_object(asw);
  load_stage_object(asw);
  call(asw->initfunc, asw);
  asw->next_id = asw->asdtbl_req->next;
  const ASD_DATA* h = asw->data.header();
  asw->frame_max = h ? float(h->end) : 0;
  asw->time_max = h ? float(h->end) / h->fps : 0;
  asw->add_frame_next = asw->frame_speed = asw->add_frame = 1;
  if (asw->refofs) {
    asw->base_matrix.setIdentity();
    asw->base_matrix.mul_translate(asw->refofs->px, asw->refofs->py, asw->refofs->pz);
    asw->base_matrix.mul_rotate_y(asw->refofs->ry);
  }
  asw->skip_prompt_frame = 0;
  asw->aeth_skip.dest();
  asw->aeth_skip.set(eval_lang_aetname(kSkipLayout), "skip", 9.0f);
  asw->aeth_skip.set_loop(true);
  set_shadow_map_size(1024);
  asw->env->set_comm_skip(0);
  if (asw->group) asw->env->set_comm_skip(u32(asw->group));
}

bool skip_decision(AUTOSCN* asw) {
  const i16 attr = req_attr(asw);
  asw->flag &= ~AS_FLAG_TOO_EARLY;
  if (asw->frame < kEarlySkipFrames) asw->flag |= AS_FLAG_TOO_EARLY;
  if (asw->flag & AS_FLAG_CHAINED) asw->flag &= ~AS_FLAG_TOO_EARLY;
  bool skip = false;
  const bool group = attr & ASD_ATTR_GROUP;
  if (group) {
    if (asw->comm_skip == 0 && linked(asw)) {
      const u32 w = asw->env->get_comm_skip();
      if ((w & 15) && i32(w & 15) == asw->group) {
        asw->group_matched = true;
        if (w & kCommSkipRequest) asw->comm_skip = 1;
      } else if (asw->group_matched) {
        skip = true;  // the other cabinet has left the group
      }
    }
    if (asw->comm_skip == 1) return asw->env->get_comm_timing2() <= 0 || !linked(asw);
  }
  if (!(asw->flag & AS_FLAG_SKIP_DISABLE) && (asw->flag & AS_FLAG_SKIPPABLE) &&
      !(asw->flag & AS_FLAG_TOO_EARLY) && !asw->env->is_game_disable_mask(3) && asw->env->start_pressed())
    skip = true;
  if (group && skip && asw->comm_skip == 0 && linked(asw)) {
    asw->env->set_comm_skip(u32(asw->group) | kCommSkipRequest);
    asw->env->set_comm_timing2(2);
    asw->comm_skip = 1;
    return false;
  }
  return skip;
}

void execute_autoscene(AUTOSCN* asw) {
  const u32 old = asw->flag;
  if (skip_decision(asw)) {
    asw->env->play_sound(AS_SKIP_SOUND);
    if (asw->skip_id) asw->stat = AS_STAT_SKIP_NEXT;
    else if ((asw->flag & AS_FLAG_SKIP_LAST) || (req_attr(asw) & ASD_ATTR_SKIP_LAST)) asw->flag |= AS_FLAG_RUN_TO_END;
    else asw->flag |= AS_FLAG_CANCEL;
    asw->flag |= AS_FLAG_SKIPPED;
  }
  const bool paused = asw->flag & AS_FLAG_PAUSE;
  float advance = asw->add_frame_next;
  if (!paused) {
    if (asw->time_track) {
      const FCDATA c0 = asw->data.curve(asw->time_track->data, 0);
      const FCDATA c1 = asw->data.curve(asw->time_track->data, 1);
      if (c0.keynum > 0) asw->play_speed = calc_fc_spline(&c0, asw->time);
      asw->time_speed = asw->play_speed;
      if (c1.keynum > 0) asw->time_speed = calc_fc_spline(&c1, asw->time);
    }
    const float speed = asw->play_speed * asw->play_speed_ext;
    if (!(asw->flag & AS_FLAG_SKIPPED)) set_global_time_ratio(speed * asw->time_speed);
    asw->add_frame_next = speed;
  }
  if (asw->flag & AS_FLAG_RUN_TO_END) {
    if (asw->next_id) {
      int id = asw->next_id;
      for (int n = 0; n < ASID_MAX && is_valid_asid(autoscene_data_table[id].next); ++n)
        id = autoscene_data_table[id].next;
      asw->next_id = id;
      asw->flag |= AS_FLAG_END;
    } else {
      advance = std::max(1.0f, asw->frame_max - asw->frame - 1);
    }
  }
  if (paused || asw->stat == AS_STAT_HOLD) advance = 0;
  asw->frame_last = asw->frame;
  asw->frame = std::min(asw->frame + advance, asw->frame_max);
  asw->total_frame += advance;
  asw->frame_speed = asw->add_frame = advance;
  asw->intframe = i32(asw->frame);
  asw->inc_frame = i32(advance);
  asw->time = asw->frame / 60.0f;
  if (asw->frame >= asw->frame_max) asw->flag |= AS_FLAG_END;
  asw->flag &= ~AS_FLAG_END_EDGE;
  if (((asw->flag & AS_FLAG_END) && !(old & AS_FLAG_END)) || ((asw->flag & AS_FLAG_CANCEL) && !(old & AS_FLAG_CANCEL)))
    asw->flag |= AS_FLAG_END_EDGE;
  asw->b_flt_dof = get_as_flt_dof_data_by_frame(asw->id, asw->frame, &asw->dof) && asw->dof.sw;
  ctrl_autoscene_origin(asw);
  track_ctrl(asw);
  ctrl_autoscene_effect(asw);
  ctrl_autoscene_filter(asw);
  ctrl_autoscene_action(asw);
  if (paused) return;  // the scene's own control waits; its depth of field and effects carry on
  call(asw->ctrlfunc, asw);
  asw->flag &= ~AS_FLAG_FIRST;
  if (asw->flag & AS_FLAG_END) {
    if (asw->stat != AS_STAT_SKIP_NEXT) {
      asw->stat = AS_STAT_FINISH;
      if (asw->flag & AS_FLAG_ENDSTOP) asw->stat = AS_STAT_HOLD;
      if ((asw->flag & AS_FLAG_PLAY_NEXT) && asw->next_id) asw->stat = AS_STAT_NEXT;
    }
    if (asw->repeat) {
      if (asw->repeat > 0) --asw->repeat;
      asw->stat = AS_STAT_REPEAT;
      call(asw->destfunc, asw);
      call(asw->initfunc, asw);
    }
  }
}

// Resolves the requested row; false when there is nothing to play.
bool resolve_request(AUTOSCN* asw) {
  if (!is_valid_asid(asw->id)) return false;
  asw->asdtbl_req = asw->asdtbl = &autoscene_data_table[asw->id];
  asw->refofs = nullptr;
  if (asw->asdtbl->type == ASDTBL_REFERENCE) {
    asw->refofs = static_cast<const ASD_REFOFS*>(asw->asdtbl->data);
    if (!asw->refofs || !is_valid_asid(asw->refofs->asid)) return false;
    asw->asdtbl = &autoscene_data_table[asw->refofs->asid];
  }
  asw->data = AsFile();
  if (asw->asdtbl->type == ASDTBL_FILE) {
    asw->stat = AS_STAT_LOAD;
    return true;
  }
  if (asw->asdtbl->type != ASDTBL_MEMORY) return false;
  const AsdMemImage* mem = static_cast<const AsdMemImage*>(asw->asdtbl->data);
  std::string why;
  if (!mem || !check_autoscene_image(mem->image, mem->size, &why)) {
    prj_tracef("autoscene: scene %d refused: %s\n", asw->id, why.c_str());
    return false;
  }
  asw->data = AsFile(mem->image, mem->size);
  return true;
}

void check_autoscene_start(AUTOSCN* asw) {
  if (asw->stat == AS_STAT_NEXT || asw->stat == AS_STAT_SKIP_NEXT) {
    const bool next = asw->stat == AS_STAT_NEXT;
    const float total = asw->total_frame;
    const u32 old = asw->flag;
    const int id = next ? asw->next_id : asw->skip_id;
    as_finish(asw);
    if (as_start(asw, id)) {
      asw->total_frame = total;
      u32 f = asw->flag | AS_FLAG_CHAINED | (old & (next ? kChainKeep : kSkipChainKeep));
      if (!(old & AS_FLAG_SKIPPABLE)) f &= ~AS_FLAG_SKIPPABLE;
      asw->flag = f;
    }
  }
  if (asw->stat == AS_STAT_REQUEST && !resolve_request(asw)) asw->stat = AS_STAT_FINISH;
}

bool load(AUTOSCN* asw) {
  asw->stat = AS_STAT_LOADED;
  const char* name = static_cast<const char*>(asw->asdtbl->data);
  char path[512];
  if (!name || std::snprintf(path, sizeof path, "rom/as/%s", name) >= int(sizeof path)) {
    asw->stat = AS_STAT_FINISH;
    return false;
  }
  void* buf = read_file(path);
  if (!buf) {
    prj_tracef("autoscene: %s not read\n", path);
    asw->stat = AS_STAT_FINISH;
    return false;
  }
  const size_t size = get_last_file_size();
  std::string why;
  if (!check_autoscene_image(buf, size, &why)) {
    prj_tracef("autoscene: %s refused: %s\n", path, why.c_str());
    free_file(buf);
    asw->stat = AS_STAT_FINISH;
    return false;
  }
  asw->file_buf = buf;
  asw->data = AsFile(buf, size);
  return true;
}

void treat_vista_frame(AUTOSCN* asw) {
  float& r = asw->vista_ratio;
  if (!(asw->flag & AS_FLAG_VISTA)) r = 0;
  else if (asw->flag & AS_FLAG_VISTA_IN) r = (asw->flag & AS_FLAG_CHAINED) ? 1 : std::min(1.0f, r + 1.0f / 15);
  else r = std::max(0.0f, r - 0.1f);
  set_vistaframe(r);
}

AUTOSCN* task_record() {
  if (!thd_autoscene || !is_task_active(thd_autoscene)) return nullptr;
  AutoSceneManager* m = static_cast<AutoSceneManager*>(get_task_work(thd_autoscene));
  return m ? &m->autoscene : nullptr;
}

}  // namespace

const AsEnv& autoscene_default_env() { return kDefaultEnv; }

void as_open_record(AUTOSCN* asw, const AsEnv* env) {
  *asw = AUTOSCN{};
  asw->env = env ? env : &kDefaultEnv;
  asw->base_matrix.setIdentity();
  asw->play_speed = asw->time_speed = asw->play_speed_ext = 1;
  asw->cam_ofs_id = -1;
  for (int i = 0; i < kRecordSlots; ++i) {
    if (!g_record[i]) {
      g_record[i] = asw;
      break;
    }
  }
  asw->cam_id = open_camera(-1);
  if (asw->cam_id >= 0 && push_camera(asw->cam_id)) {
    set_camera_priority(1);
    pop_camera();
  }
}

void as_close_record(AUTOSCN* asw) {
  as_finish(asw);
  if (asw->cam_id >= 0) close_camera(asw->cam_id);
  const int s = slot_of(asw);
  if (s >= 0) {
    g_record[s] = nullptr;
    g_gen[s] = prj::SlotHandle::next_gen(g_gen[s]);
  }
  asw->cam_id = -1;
  asw->handle = 0;
}

AUTOSCN* as_resolve(ASHD h) {
  const u32 s = prj::SlotHandle::slot(h);
  if (!h || s >= u32(kRecordSlots) || !g_record[s] || g_gen[s] != prj::SlotHandle::gen(h)) return nullptr;
  return g_record[s];
}

bool as_start(AUTOSCN* asw, int id) {
  if (!asw || id == 0) return false;
  if ((asw->flag & AS_FLAG_ACTIVE) && asw->stat != AS_STAT_FINISH && asw->stat != AS_STAT_HOLD &&
      !(asw->flag & AS_FLAG_CANCEL))
    return false;
  if (asw->flag & AS_FLAG_ACTIVE) as_finish(asw);
  asw->flag = AS_FLAG_ACTIVE | AS_FLAG_FIRST | AS_FLAG_SKIPPABLE | AS_FLAG_VISTA | AS_FLAG_PLAY_NEXT;
  if (asw->env->main_mode() == MAIN_MODE_GAME) asw->flag |= AS_FLAG_PLAYER_CHARA;
  asw->id = id;
  asw->total_frame = 0;
  asw->next_id = asw->skip_id = asw->counter = asw->repeat = asw->comm_skip = 0;
  asw->frame_max = asw->frame_speed = asw->add_frame = asw->add_frame_next = 0;
  asw->inc_frame = 0;
  for (AS_ACTION& a : asw->action) a = AS_ACTION{};
  for (AS_FILTER& f : asw->filter) f = AS_FILTER{};
  reset_clock(asw);
  asw->stat = AS_STAT_REQUEST;
  new_handle(asw);
  return true;
}

void as_finish(AUTOSCN* asw) {
  if (!asw || !(asw->flag & AS_FLAG_ACTIVE)) return;
  if (asw->asdtbl && asw->data.valid()) {
    if (asw->frame < asw->frame_max) {
      asw->frame = asw->frame_max;
      asw->flag |= AS_FLAG_FINISHING;
      asw->intframe = i32(asw->frame);
      asw->time = asw->frame / 60.0f;
      track_ctrl(asw);
    }
    dest_autoscene_effect(asw);
    for (AS_FILTER& f : asw->filter) f = AS_FILTER{};
    if (!(asw->flag & AS_FLAG_EXIT_DONE)) {
      call(asw->destfunc, asw);
      asw->flag |= AS_FLAG_EXIT_DONE;
    }
  }
  std::free(asw->work);
  asw->work = nullptr;
  set_vistaframe(0);
  clear_caption();
  track_dest(asw);
  free_stage_object(asw);
  set_global_time_ratio(1);
  if (asw->voice_frame >= 60) stop_voice_sound();
  asw->voice_frame = 0;
  if (asw->file_buf) free_file(asw->file_buf);
  asw->file_buf = nullptr;
  asw->data = AsFile();
  asw->flag &= AS_FLAG_VISTA;
  asw->finished = asw->id;
  asw->initfunc = asw->ctrlfunc = asw->destfunc = asw->dispfunc = nullptr;
  asw->xcmdfunc = nullptr;
  asw->group_matched = false;
  asw->b_flt_dof = false;
  asw->aeth_skip.dest();
  set_shadow_softedge_id(0);
  set_shadow_softedge(false);
  set_shadow_map_size(512);
  asw->env->set_comm_skip(0);
  asw->stat = AS_STAT_IDLE;
  new_handle(asw);  // hooks' handles of this scene go stale
}

void ctrl_autoscene(AUTOSCN* asw) {
  ++asw->counter;
  asw->finished = 0;
  asw->flag &= ~AS_FLAG_SKIP_DISABLE;
  asw->flag |= asw->req_flag;
  asw->req_flag = 0;
  check_autoscene_start(asw);
  if (asw->flag & AS_FLAG_CANCEL) asw->stat = AS_STAT_FINISH;
  switch (asw->stat) {
    case AS_STAT_REQUEST:
      start_internal(asw);
      execute_autoscene(asw);
      break;
    case AS_STAT_REPEAT:
      asw->flag &= ~(AS_FLAG_END | AS_FLAG_END_EDGE);
      asw->intframe = 0;
      asw->time = asw->frame = asw->frame_last = 0;
      asw->time_speed = asw->play_speed = asw->play_speed_ext = 1;
      for (AS_TRACK& t : asw->tracks) t.seq = t.seqdat;
      asw->stat = AS_STAT_PLAY;
      execute_autoscene(asw);
      break;
    case AS_STAT_LOAD:
      if (load(asw)) {
        start_internal(asw);
        execute_autoscene(asw);
      }
      break;
    case AS_STAT_LOADED:
      start_internal(asw);
      execute_autoscene(asw);
      break;
    case AS_STAT_PLAY:
    case AS_STAT_HOLD: execute_autoscene(asw); break;
    case AS_STAT_FINISH:
      as_finish(asw);
      asw->stat = AS_STAT_IDLE;
      break;
    default: break;
  }
  asw->flag &= ~AS_FLAG_PAUSE_EDGE;
  treat_vista_frame(asw);
  if (asw->vista_ratio > 0) {
    set_common_alpha((1 - asw->vista_ratio) * ((asw->flag & AS_FLAG_VISTA_IN) ? 0.75f : 1.0f));
  }
  if (asw->flag & AS_FLAG_ACTIVE) {
    if ((asw->flag & (AS_FLAG_TOO_EARLY | AS_FLAG_SKIPPABLE)) == AS_FLAG_SKIPPABLE) {
      asw->aeth_skip.ctrl();
      ++asw->skip_prompt_frame;
    }
    asw->voice_frame = std::max(0, asw->voice_frame - 1);
  }
}

void disp_autoscene(AUTOSCN* asw) {
  if ((asw->flag & AS_FLAG_VISTA) && asw->vista_ratio > 0) put_spr_vistaframe(asw->vista_ratio, 0xFF000000u);
  if ((asw->flag & AS_FLAG_ACTIVE) && asw->data.valid()) {
    disp_object_tracks(asw);
    disp_spr2d_tracks(asw);
    disp_chara_shadowvolume(asw);
    disp_autoscene_filter(asw);
    call(asw->dispfunc, asw);
  }
  const u32 f = asw->flag;
  if (asw->env->main_mode() == MAIN_MODE_GAME && !(f & (AS_FLAG_PAUSE | AS_FLAG_SKIP_DISABLE | AS_FLAG_TOO_EARLY)) &&
      (f & (AS_FLAG_SKIP_MESSAGE | AS_FLAG_VISTA)) && (f & AS_FLAG_SKIPPABLE))
    asw->aeth_skip.disp();
}

int as_check(const AUTOSCN* asw) {
  if (!asw || !(asw->flag & AS_FLAG_ACTIVE) || asw->stat == AS_STAT_FINISH || (asw->flag & AS_FLAG_CANCEL)) return 0;
  return asw->id;
}

// Task.

void entry_task_autoscene(u32 attr) {
  THD t = open_task(TID_AUTOSCENE, int(sizeof(AutoSceneManager)), TASK_PRIO_06);
  if (!t) return;
  thd_autoscene = t;
  set_task_func(t, init_autoscene_task, ctrl_autoscene_task, dest_autoscene_task, disp_autoscene_task);
  set_task_attribute(t, attr);
  exec_task_initialize(t);
}

void init_autoscene_task(void* work) {
  AutoSceneManager* m = new (work) AutoSceneManager();
  as_open_record(&m->autoscene, nullptr);
}

void ctrl_autoscene_task(void* work) { ctrl_autoscene(&static_cast<AutoSceneManager*>(work)->autoscene); }

void dest_autoscene_task(void* work) {
  AutoSceneManager* m = static_cast<AutoSceneManager*>(work);
  as_close_record(&m->autoscene);
  m->~AutoSceneManager();
  if (thd_autoscene && get_task_work(thd_autoscene) == work) thd_autoscene = nullptr;
}

void disp_autoscene_task(void* work) { disp_autoscene(&static_cast<AutoSceneManager*>(work)->autoscene); }

AUTOSCN* get_autoscene_work() { return task_record(); }

// Requests and queries.

bool start_autoscene(int id) { return as_start(task_record(), id); }

bool change_autoscene(int id) {
  AUTOSCN* a = task_record();
  if (!a || id == 0) return false;
  as_finish(a);
  return as_start(a, id);
}

int cancel_autoscene() {
  AUTOSCN* a = task_record();
  if (!a || !(a->flag & AS_FLAG_ACTIVE) || (a->stat != AS_STAT_PLAY && a->stat != AS_STAT_HOLD)) return 0;
  a->flag |= AS_FLAG_CANCEL;
  return 1;
}

int skip_autoscene() {
  AUTOSCN* a = task_record();
  if (!a || !(a->flag & AS_FLAG_ACTIVE) || !(a->flag & AS_FLAG_SKIPPABLE) || a->stat != AS_STAT_PLAY) return 0;
  a->flag |= AS_FLAG_CANCEL;
  return 1;
}

int finish_autoscene() {
  AUTOSCN* a = task_record();
  if (!a || !(a->flag & AS_FLAG_ACTIVE)) return 0;
  as_finish(a);
  return 1;
}

int check_autoscene() { return as_check(task_record()); }

bool is_autoscene_active() {
  const AUTOSCN* a = task_record();
  return a && (a->flag & AS_FLAG_ACTIVE) && a->id != 0;
}

int check_autoscene_finished(int asid) {
  const AUTOSCN* a = task_record();
  if (!a || !a->finished) return 0;
  return a->finished == asid ? 1 : -1;
}

int check_autoscene_next() {
  const AUTOSCN* a = task_record();
  return a && (a->flag & AS_FLAG_ACTIVE) ? a->next_id : 0;
}

bool is_autoscene_endframe() {
  const AUTOSCN* a = task_record();
  return a && (a->flag & AS_FLAG_END) && (!(a->flag & AS_FLAG_PLAY_NEXT) || !a->next_id);
}

namespace {
int set_bit(u32 bit, bool on) {
  AUTOSCN* a = task_record();
  if (!a) return 0;
  a->flag = on ? (a->flag | bit) : (a->flag & ~bit);
  return 1;
}
}  // namespace

int pause_autoscene(int pause) {
  if (!set_bit(AS_FLAG_PAUSE, pause != 0)) return 0;
  return set_bit(AS_FLAG_PAUSE_EDGE, true);
}

int set_autoscene_play_speed(float speed) {
  AUTOSCN* a = task_record();
  if (!a) return 0;
  a->play_speed_ext = speed;
  return 1;
}

int set_autoscene_base_matrix(const Matrix4f* mat) {
  AUTOSCN* a = task_record();
  if (!a) return 0;
  if (mat) a->base_matrix = *mat;
  else prj_get_matrix(&a->base_matrix);
  return 1;
}

int set_autoscene_camera_id(int id) {
  AUTOSCN* a = task_record();
  if (!a) return 0;
  a->cam_req_id = id;
  return 1;
}

int set_autoscene_endstop(int mode) {
  AUTOSCN* a = task_record();
  if (!a) return 0;
  if (mode) {
    a->flag |= AS_FLAG_ENDSTOP;
  } else {
    a->flag &= ~AS_FLAG_ENDSTOP;
    if (a->stat == AS_STAT_HOLD) a->stat = AS_STAT_FINISH;
  }
  return 1;
}

int set_autoscene_skip_last(int mode) { return set_bit(AS_FLAG_SKIP_LAST, mode != 0); }

int set_autoscene_repeat(int repeat) {
  AUTOSCN* a = task_record();
  if (!a) return 0;
  a->repeat = repeat < 0 ? -1 : repeat;
  return 1;
}

int set_autoscene_skip_disable() {
  AUTOSCN* a = task_record();
  if (!a) return 0;
  a->req_flag |= AS_FLAG_SKIP_DISABLE;
  return 1;
}

int set_autoscene_play_next_enable(int mode) { return set_bit(AS_FLAG_PLAY_NEXT, mode != 0); }
int enable_autoscene_vistaframe(int ena) { return set_bit(AS_FLAG_VISTA, ena != 0); }
int enable_autoscene_stage_display(int ena) { return set_bit(AS_FLAG_STAGE_DISPLAY, ena != 0); }
int enable_autoscene_player_chara(int enable) { return set_bit(AS_FLAG_PLAYER_CHARA, enable != 0); }

int enable_autoscene_skip_message(int ena) {
  AUTOSCN* a = task_record();
  if (!a || !(a->flag & AS_FLAG_ACTIVE) || !ena) return 0;
  a->flag |= AS_FLAG_SKIP_MESSAGE;
  return 1;
}

int close_autoscene_track(int trax) {
  AUTOSCN* a = task_record();
  if (!a || trax < 0 || trax >= int(a->tracks.size())) return 0;
  a->tracks[size_t(trax)].flag &= ~1;
  return 1;
}

int exec_autoscene_skip_sequence() {
  // The skip tracks' records are never carried out; walking them changes nothing.
  AUTOSCN* a = task_record();
  return a && (a->flag & AS_FLAG_ACTIVE) ? 1 : 0;
}

const char* get_autoscene_name() {
  const AUTOSCN* a = task_record();
  return a ? a->data.name() : nullptr;
}

float get_autoscene_frame() {
  const AUTOSCN* a = task_record();
  return a && (a->flag & AS_FLAG_ACTIVE) ? a->frame : -1.0f;
}

float get_autoscene_total_frame() {
  const AUTOSCN* a = task_record();
  return a && (a->flag & AS_FLAG_ACTIVE) ? a->total_frame : -1.0f;
}

float get_autoscene_max_frame() {
  const AUTOSCN* a = task_record();
  return a && (a->flag & AS_FLAG_ACTIVE) ? a->frame_max : -1.0f;
}

int get_autoscene_camera() {
  const AUTOSCN* a = task_record();
  return a ? a->cam_id : 0;
}

void set_autoscene_filter_dof_sw(bool sw) {
  if (AUTOSCN* a = task_record()) a->b_flt_dof = sw;
}

bool get_autoscene_filter_dof_sw() {
  const AUTOSCN* a = task_record();
  return a && a->b_flt_dof;
}
