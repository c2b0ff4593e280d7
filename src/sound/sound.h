// Sound effects and cue sheets: requests queued during a frame (repeated
// requests of one code merge), played by the sound task on 66 cue players,
// followed through reference-counted handles; the switches, the sound name
// database and the game-level music and voice functions.
#pragma once
#include "core/namedb.h"
#include "core/types.h"
#include "platform/criaudio.h"

enum : int {
  SE_REQ_MAX = 166,
  SE_HANDLE_MAX = 256,
  SE_AUDIO_MAX = 66,
  SE_AUDIO_NORMAL = 64,  // players 64 and 65 serve only forced requests
  SE_CUESHEET_MAX = 4,
  SE_INFO_ROWS = 144,
};

// Handle attributes.
enum : u32 { SE_ATTR_FORCE = 0x1, SE_ATTR_MERGE = 0x2, SE_ATTR_AUTOSCENE = 0x4 };

// Switch bits of SoundWork::flag.
enum : u32 {
  SOUND_FLAG_DISABLE = 1u << 0,
  SOUND_FLAG_ENABLE = 1u << 1,
  SOUND_FLAG_PROHIBITED = 1u << 2,
  SOUND_FLAG_PERMITTED = 1u << 3,
  SOUND_FLAG_FORCE = 1u << 4,
  SOUND_FLAG_QUIET = 1u << 5,
  SOUND_FLAG_QUIET_STA = 1u << 6,
  SOUND_FLAG_QUIET_END = 1u << 7,
};

struct AudioWork;

// A handle's life. Queued and playing handles are linked into a request or a
// player's chain and are never freed by a holder; the task frees them when
// their sound ends, or leaves them held while a holder remains.
enum SoundHandleState : i32 {
  SE_HANDLE_FREE,     // on the free list
  SE_HANDLE_QUEUED,   // in a request's chain
  SE_HANDLE_PLAYING,  // in a player's chain
  SE_HANDLE_HELD,     // linked nowhere; kept for its holders
};

struct SoundHandle {
  SoundHandleState state;
  i32 reference;
  i32 code;
  float volume;
  i32 id;
  u32 attr;
  AudioWork* audio;
  SoundHandle* next;
  float level[4];
};
typedef SoundHandle* SEHD;

struct SeReqBuf {
  i32 code;
  float volume;
  i32 diplo;
  bool cancel;
  SoundHandle* handle;
};

struct CueSheetInfo {
  const char* name;
  i32 no;
  u32 size;
};

struct CueSheetWork {
  CriAuCueSheet cuesheet;
  bool used;
};

struct AudioWork {
  CriAuPlayer auply;
  float dry[8];
  bool open;
  bool stop;
  i32 stat;
  i32 code;
  i32 id;
  i32 playlimit;
  float volume;
  bool force;
  i32 reference;
  SoundHandle* handle;
};

struct SeInfo {
  i32 code;
  float front, rear;
  i32 attr;
};

struct SoundWork {
  bool sound_off_flag;
  u32 flag;
  SeReqBuf se_req_buf[SE_REQ_MAX];
  i32 se_req_count;
  i32 adx_channel, adx_channel_overlap;
  float adx_volume, adx_volume_default;
  CueSheetWork cuesheet[SE_CUESHEET_MAX];
  AudioWork audio[SE_AUDIO_MAX];
  i32 audio_count;
  SoundHandle handle[SE_HANDLE_MAX];
  SoundHandle* handle_free;
  SoundHandle* handle_last;
  i32 handle_count;
  i32 serial;
  float default_volume;
  DBPTR database;
  void* heap_ptr;
  CriHeap cri_heap;
  float level[4];
  float mix_front, mix_rear;
};

extern const CueSheetInfo cuesheet_table[2];
extern const SeInfo se_info_table[SE_INFO_ROWS + 1];

// Life cycle and the sound task. init_sound over a started module ends it first.
void init_sound();
void dest_sound();
void entry_task_sound();
void init_sound_task(void* work);
void ctrl_sound_task(void* work);
void dest_sound_task(void* work);
void disp_sound_task(void* work);
SoundWork* get_sound_work();
int load_cuesheet_internal(SoundWork* sndw, int no);

// Switches; each returns the previous value of its bit.
bool set_sound_disable();
bool set_sound_enable();
bool set_sound_prohibit(bool on);
bool set_sound_quiet(bool on);

// Requests.
SoundHandle* request_sound_internal(SoundWork* sndw, int code, float volume, u32 attr);
bool request_sound(int code);
bool request_sound(int code, float volume);
SEHD request_sound_handle(int code);
SEHD request_sound_handle(int code, float volume);
int request_sound_force(int code);
bool request_sound_autoscene(int code);

// Handles.
SEHD get_sound_handle_last();
int release_sound_handle(SEHD h);
int stop_sound(SEHD& h);
int stop_sound(int code);
int continue_sound(SEHD h, int frame);
int set_sound_volume(SEHD h, float volume);
int set_sound_ics(SEHD h, int value);
int set_sound_dry_send_level(SEHD h, float fl, float fr, float rl, float rr);
int set_sound_3d_panpot(SEHD h, float lr, float fb);
int get_sound_requested(SEHD h);

// Stopping everything.
void stop_se_sound(int mode);
void stop_all_sound(int mode);
int clear_all_sound(int mode);
void stop_all_criaudio(SoundWork* sndw, int mode);

// Names and tables.
int get_sound_code(const char* name);
const char* get_sound_code_name(int code);
bool get_se_balance(int code, float* front, float* rear);
int set_se_balance(int code, float front, float rear);
int get_audio_mix_param(float* front, float* rear);
int set_audio_mix_param(float* front, float* rear);
float calc_audio_mix_level(float front, float rear);
int get_sound_voice_num();

// Voices and music.
int request_sound_voice(int code);
int get_sound_voice_length(int code);
int stop_voice_sound();
bool request_stream_oneshot(int req);
int play_music_stream(int req);
int continue_music_stream(int req);
void stop_music_stream(int span);
void pause_music_stream(int on);
void change_music_stream(int req, int span1, int delay1, int span2, int delay2);
void overlap_music_stream(int req, int span1, int delay, int span2);
void set_music_stream_volume(float volume);
int get_music_stream_id();
