/*
 * Runs one movie at a time as a task. start_movie only records a request; ctrl_movie then creates
 * the player, starts the file and on each pass converts the current frame to RGBA and uploads it,
 * and disp_movie draws that texture as a sprite. The public calls reach the shared Movie record
 * through the task table and do nothing without the task. At the end the state becomes FINISH, the
 * player stays and the last picture is still drawn.
 */
#include "sound/movie.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/memheap.h"
#include "core/task.h"
#include "render/sprite.h"
#include "sound/sound.h"
#include "sound/stream.h"

#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif

const char* const movie_filename[MOVIE_MAX] = {"test", "kzr_adv_movie_0", "orvalogo"};

namespace {

constexpr u32 kTag = 0x49564F4D;  // "MOVI"
// 640 x 480 x 4 bytes, 1,228,800 in all: one picture without padding, matching the pitch given to
// the converter.
constexpr size_t kTexBufSize = size_t(MOVIE_WIDTH) * MOVIE_HEIGHT * 4;

Movie* movie_work() { return static_cast<Movie*>(get_task_work(TID_MOVIE)); }

void destroy_movie_handle(Movie* m) {
  // The player works inside m->work, so it must be destroyed before that memory is freed. Both
  // pointers are cleared, which makes a second call harmless.
  if (m->mwply) mwPlyDestroy(m->mwply);
  m->mwply = nullptr;
  if (m->work) mhFree(m->work);
  m->work = nullptr;
}

bool create_movie_handle(Movie* m) {
  // Refuses while a player exists; a second one would overwrite the only pointers to the first and
  // its memory.
  if (m->mwply) return false;
  MwsfdCrePrm prm{};
  prm.ftype = MWSFD_FTYPE_SFD;
  prm.max_bps = 6000000;
  prm.max_width = MOVIE_WIDTH;
  prm.max_height = MOVIE_HEIGHT;
  prm.nfrm_pool_wk = 3;
  prm.max_stm = 1;
  prm.buffmt = MWSFD_BUFFMT_DEFAULT;
  // The work size is computed from the fields set above, so they must all be filled in before this
  // call.
  prm.wksize = mwPlyCalcWorkCprmSfd(&prm);
  m->work = mhMalloc(size_t(prm.wksize), kTag, MH_GRP_DEFAULT);
  if (!m->work) return false;
  prm.work = m->work;
  m->mwply = mwPlyCreateSofdec(&prm);
  if (!m->mwply) {
    destroy_movie_handle(m);
    return false;
  }
  // With ADX on its own thread the player's clock isn't advanced automatically; ctrl_movie calls
  // mwPlyUpdateTime instead.
  if (m->update_time_myself) mwPlySetUpdateTimeAuto(m->mwply, 0);
  ADXT adxt = mwPlyGetAdxtHn(m->mwply);
  if (!adxt) {
    destroy_movie_handle(m);
    return false;
  }
  ADXT_ResetAllSendSpeakerLevel(adxt);
  float front = 1.0f, rear = 0.5f;
  // Without four speakers the rear share is folded into the front: with the default mix of 0.5 and
  // 0.8, 1.0 x 0.5 + 0.5 x 0.8 gives 0.9, and the rear goes silent.
  if (!is_config_audio_4ch()) {
    front = calc_audio_mix_level(1.0f, 0.5f);
    rear = 0.0f;
  }
  int f = calc_adx_volume(front), r = calc_adx_volume(rear);
  // Channel 0 feeds outputs 0 and 2, channel 1 feeds 1 and 3, so each side has a front and a rear
  // level.
  ADXT_SetSendSpeakerLevel(adxt, 0, 0, f);
  ADXT_SetSendSpeakerLevel(adxt, 1, 1, f);
  ADXT_SetSendSpeakerLevel(adxt, 0, 2, r);
  ADXT_SetSendSpeakerLevel(adxt, 1, 3, r);
  return true;
}

// Any number yields a valid index: -1 becomes 0 and 7 becomes 2. get_movie_name returns null for
// such numbers instead.
int clamp_number(int n) { return n < 0 ? 0 : n > MOVIE_MAX - 1 ? MOVIE_MAX - 1 : n; }

void start_movie_internal(Movie* m, int number) {
  // On failure the state stays START and req is kept, so ctrl_movie tries again on the next pass.
  if (!create_movie_handle(m)) return;
  int n = clamp_number(number);
  std::snprintf(m->fname, sizeof m->fname, "rom/movie/%s.sfd", movie_filename[n]);
  // The pause goes to the player before the file starts, so a movie paused in advance doesn't run
  // first.
  if (m->pause) mwPlyPause(m->mwply, 1);
  mwPlyStartFname(m->mwply, m->fname);
  m->id = n;
  m->req = -1;
  m->stat = MOVIE_STAT_PLAY;
  m->calced = false;
  // Keeps disp_movie from drawing a movie that began paused; pause_movie(0) clears it.
  m->pause_start = m->pause;
}

}  // namespace

void init_movie(void* work) {
  Movie* m = static_cast<Movie*>(work);
  std::memset(m, 0, sizeof *m);
  MwsfdInitPrm prm{59.94f, 1, 1, is_adx_use_thread() ? 1 : 0};
  mwPlyInitSfdFx(&prm);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  if (tex) {
    glBindTexture(GL_TEXTURE_2D, tex);
    // Storage only, with no picture yet. 1024 x 512 are the powers of two that hold 640 x 480, and
    // the rest stays unused.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1024, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The default minifying filter expects mipmaps; limiting the texture to level 0 makes it
    // complete with its single image.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
    glBindTexture(GL_TEXTURE_2D, 0);
    // A driver without anisotropy raises an error above. Emptying the error queue keeps it from
    // being blamed on later GL calls.
    while (glGetError() != GL_NO_ERROR) {
    }
    m->texture.ref_count = 1;
    m->texture.id = -1;
    m->texture.width = 1024;
    m->texture.height = 512;
    m->texture.glid = tex;
    m->texture.target = GL_TEXTURE_2D;
    m->texture.size_texmem = 1024 * 512 * 4;
  }
  m->tex_buf = static_cast<u8*>(mhMalloc(kTexBufSize, kTag, MH_GRP_DEFAULT));
  if (m->tex_buf) std::memset(m->tex_buf, 0, kTexBufSize);
  m->req = -1;
  m->fprio = 3.0f;
  m->volume = 1.0f;
  m->update_time_myself = is_adx_use_thread();
}

void ctrl_movie(void* work) {
  Movie* m = static_cast<Movie*>(work);
  switch (m->stat) {
    case MOVIE_STAT_IDLE:
      if (m->req < 0) return;
      m->stat = MOVIE_STAT_START;
      start_movie_internal(m, m->req);
      break;
    case MOVIE_STAT_START:
      start_movie_internal(m, m->req);
      break;
    case MOVIE_STAT_PLAY:
      break;
    case MOVIE_STAT_DESTROY:
      destroy_movie_handle(m);
      m->stat = MOVIE_STAT_IDLE;
      return;
    default:
      return;
  }
  if (!m->mwply) return;
  if (m->update_time_myself) mwPlyUpdateTime(m->mwply);
  // Maps the volume to the player's scale: 1 gives 0, 0.5 gives -480 and 0 gives -960.
  m->volume_value = int((1.0f - m->volume) * -960.0f);
  mwPlySetOutVol(m->mwply, m->volume_value);
  mwPlyGetCurFrm(m->mwply, &m->decfrm);
  // No buffer means no frame to take on this pass; the texture keeps the previous picture.
  if (m->decfrm.bufadr) {
    m->calced = true;
    if (m->texture.glid && m->tex_buf) {
      mwPlyFxSetOutBufPitchHeight(m->mwply, MOVIE_WIDTH * 4, MOVIE_HEIGHT);
      mwPlyFxCnvFrmRgba8888(m->mwply, &m->decfrm, m->tex_buf);
      glBindTexture(GL_TEXTURE_2D, m->texture.glid);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, MOVIE_WIDTH, MOVIE_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE,
                      m->tex_buf);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    // The frame belongs to the player's small pool and is handed back even when nothing was
    // converted. It must not be read after this.
    mwPlyRelCurFrm(m->mwply);
  }
  m->mwply_stat = mwPlyGetStat(m->mwply);
  if (m->mwply_stat == MWSFD_STAT_PLAYEND) m->stat = MOVIE_STAT_FINISH;
  m->lasttime = m->time;
  int32_t count = 0, scale = 1;
  mwPlyGetTime(m->mwply, &count, &scale);
  // Time is count in units of 1/scale second; a scale of zero gives 0 instead of a division by
  // zero.
  m->time = scale > 0 ? float(count) / float(scale) : 0.0f;
}

void disp_movie(void* work) {
  Movie* m = static_cast<Movie*>(work);
  if (m->stat != MOVIE_STAT_PLAY && m->stat != MOVIE_STAT_FINISH) return;
  // Until the first frame has been decoded the texture holds nothing worth showing.
  if (!m->calced || m->pause_start || !m->texture.glid) return;
  SprArgs args;
  set_sprargs_texture(&args, &m->texture);
  // The picture is the texture's top-left 640 x 480, stored top row first:
  // flipped, the source rectangle counts from the texture's far edge. It
  // plays full screen.
  const float h = float(m->texture.height);
  // With a height of 512 the rectangle runs from 32 to 512.
  args.rect = Rectf{0, h - float(MOVIE_HEIGHT), float(MOVIE_WIDTH), h};
  args.attr |= M_SPR_ATTR_FLIP_V;
  set_sprargs_full_screen(&args);
  put_sprite(&args, m->fprio);
}

void dest_movie(void* work) {
  Movie* m = static_cast<Movie*>(work);
  if (m->texture.glid) glDeleteTextures(1, &m->texture.glid);
  std::memset(&m->texture, 0, sizeof m->texture);
  // The player has to go before the movie library is shut down on the next line.
  destroy_movie_handle(m);
  mwPlyFinishSfdFx();
  if (m->tex_buf) mhFree(m->tex_buf);
  m->tex_buf = nullptr;
}

void entry_task_movie() {
  THD t = open_task(TID_MOVIE, int(sizeof(Movie)), TASK_PRIO_01);
  if (!t) return;
  set_task_func(t, init_movie, ctrl_movie, dest_movie, disp_movie);
  ignore_task_pause(t, true);
  exec_task_initialize(t);
}

int start_movie(int number) {
  Movie* m = movie_work();
  if (!m) return 0;
  m->pause = false;
  m->req = number;
  m->stat = MOVIE_STAT_START;
  // Every start resets priority and volume, so set_movie_priority and set_movie_volume must be
  // called after start_movie.
  m->fprio = 3.0f;
  m->volume = 1.0f;
  return 1;
}

int quit_movie() {
  Movie* m = movie_work();
  if (!m) return 0;
  destroy_movie_handle(m);
  m->stat = MOVIE_STAT_IDLE;
  return 1;
}

int pause_movie(int pause) {
  Movie* m = movie_work();
  if (!m) return 0;
  // A negative value toggles, 0 resumes and anything else pauses.
  bool on = pause < 0 ? !m->pause : pause != 0;
  m->pause = on;
  if (pause == 0) m->pause_start = false;
  if (m->mwply) mwPlyPause(m->mwply, on ? 1 : 0);
  return m->pause ? 1 : 0;
}

bool is_movie_playing() {
  Movie* m = movie_work();
  // A request still waiting to start counts as playing, so a caller can poll right after
  // start_movie.
  return m && (m->stat == MOVIE_STAT_START || m->stat == MOVIE_STAT_PLAY);
}

bool is_movie_finished() {
  Movie* m = movie_work();
  return m && m->stat == MOVIE_STAT_FINISH;
}

void set_movie_priority(float prio) {
  if (Movie* m = movie_work()) m->fprio = prio;
}

void set_movie_volume(float volume) {
  if (Movie* m = movie_work()) m->volume = volume;
}

float get_movie_play_time() {
  Movie* m = movie_work();
  return m ? m->time : 0.0f;
}

const char* get_movie_name(int number) {
  return number >= 0 && number < MOVIE_MAX ? movie_filename[number] : nullptr;
}
