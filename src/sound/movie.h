// Movie playback: one full-motion movie at a time, decoded by the movie
// kit, converted to RGBA into one texture shown as a sprite, its sound
// placed on the cabinet's speakers.
#pragma once
#include "core/types.h"
#include "platform/mwply.h"
#include "render/texture.h"

enum : int { MOVIE_MAX = 3, MOVIE_WIDTH = 640, MOVIE_HEIGHT = 480 };

// Movie::stat.
enum : i32 {
  MOVIE_STAT_IDLE = 0,
  MOVIE_STAT_START = 1,
  MOVIE_STAT_PLAY = 2,
  MOVIE_STAT_FINISH = 3,
  MOVIE_STAT_DESTROY = 4,
};

struct Movie {
  i32 flag;
  i32 stat;
  i32 id;
  i32 req;
  bool pause;
  bool calced;
  bool pause_start;
  MWPLY mwply;
  MwsfdFrmObj decfrm;
  i32 mwply_stat;
  float time, lasttime;
  void* work;
  TEXTURE texture;
  u8* tex_buf;
  char fname[256];
  float fprio;
  bool update_time_myself;
  float volume;
  i32 volume_value;
};

extern const char* const movie_filename[MOVIE_MAX];

void entry_task_movie();
void init_movie(void* work);
void ctrl_movie(void* work);
void dest_movie(void* work);
void disp_movie(void* work);

int start_movie(int number);
int quit_movie();
int pause_movie(int pause);
bool is_movie_playing();
bool is_movie_finished();
void set_movie_priority(float prio);
void set_movie_volume(float volume);
float get_movie_play_time();
const char* get_movie_name(int number);
