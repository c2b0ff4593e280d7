// Stand-in for the stream kit: stream players (ADXT) of ".adx" files, the
// two-track player (AIXP) of ".aix" files, the kit framework (ADXM) with its
// server thread, and the set-up of file system and sound output (ADXLINUX).
//
// Players live in memory the caller supplies. Levels are in 0.1 dB: the
// output volume runs from 0 (full) down to -999 (silent); send levels from
// a stream channel to a speaker (0 front left, 1 front right, 2 rear left,
// 3 rear right) from 0 down to -960 (silent). By default stream channel 0
// feeds speaker 0 and channel 1 speaker 1; a mono stream uses channel 0's
// levels only. The header's loop, when there is one, is always played.
// Every call is made from the main thread.
#pragma once
#include <cstdint>

struct ADXT_OBJ;
struct AIXP_OBJ;
typedef ADXT_OBJ* ADXT;
typedef AIXP_OBJ* AIXP;

// ADXT_GetStat.
enum : int32_t {
  ADXT_STAT_STOP = 0,
  ADXT_STAT_DECINFO = 1,  // reading the header
  ADXT_STAT_PREP = 2,
  ADXT_STAT_PLAYING = 3,
  ADXT_STAT_DECEND = 4,
  ADXT_STAT_PLAYEND = 5,
  ADXT_STAT_ERROR = 6,
};
// AIXP_GetStat.
enum : int32_t {
  AIXP_STAT_STOP = 0,
  AIXP_STAT_PREP = 1,
  AIXP_STAT_PLAYING = 2,
  AIXP_STAT_PLAYEND = 3,
  AIXP_STAT_ERROR = 4,
};

enum : int32_t {
  ADXT_VOL_MIN = -999,
  ADXT_SPLV_MIN = -960,
  ADXT_MAX_NCH = 2,
  ADXT_WORK_SIZE = 143844,  // enough for a two-channel player
  AIXP_MAX_NTR = 2,
  AIXP_WORK_SIZE = 287624,  // enough for two tracks of two channels
};

struct ADXHINFO {
  int32_t fmt;    // 2 for header version 6, else 1
  int32_t sfreq;  // sampling rate
  int32_t nch;
  int32_t bps;  // bits per sample
  int32_t nsmpl;
  int32_t lptype;  // loop count
  int32_t lpstart, lpend;
};

typedef void (*ADXM_CbErr)(void* obj, const char* msg);

// Framework and set-up.
void ADXM_SetCbErr(ADXM_CbErr fn, void* obj);
void ADXLINUX_SetupAnsiFs();
// Opens the sound output; false only when not even a silent output exists.
bool ADXLINUX_SetupSound();
// Starts the server thread (mixing and decoding) where the output is a
// device; with a capture output the server work runs in ADXM_ExecMain.
void ADXM_SetupFramework();
void ADXT_Init();
void AIXP_Init();
void ADXT_SetDefSvrFreq(int32_t freq);
void AIXP_Finish();
void ADXT_Finish();
void ADXM_ShutdownFramework();
void ADXLINUX_ShutdownSound();
void ADXLINUX_ShutdownAnsiFs();
// Once per frame: the server work when no server thread runs.
void ADXM_ExecMain();

// Stream players.
ADXT ADXT_Create(int32_t maxnch, void* work, int32_t worksize);
void ADXT_Destroy(ADXT adxt);
void ADXT_StartFname(ADXT adxt, const char* fname);
void ADXT_Stop(ADXT adxt);
void ADXT_Pause(ADXT adxt, int32_t sw);
int32_t ADXT_GetStat(ADXT adxt);
// Played samples and the sampling rate.
void ADXT_GetTime(ADXT adxt, int32_t* ncount, int32_t* tscale);
int32_t ADXT_GetNumSmpl(ADXT adxt);
void ADXT_SetOutVol(ADXT adxt, int32_t vol);
int32_t ADXT_GetOutVol(ADXT adxt);
void ADXT_SetSendSpeakerLevel(ADXT adxt, int32_t ch, int32_t spk, int32_t level);
int32_t ADXT_GetSendSpeakerLevel(ADXT adxt, int32_t ch, int32_t spk);
void ADXT_ResetAllSendSpeakerLevel(ADXT adxt);
// Header of a stream from its first bytes; 0, or -1 when it is not one.
int32_t ADXT_GetHdrInfo(const uint8_t* ibuf, int32_t ibuflen, ADXHINFO* hinfo);

// Two-track players.
AIXP AIXP_Create(int32_t maxntr, int32_t maxnch, void* work, int32_t worksize);
void AIXP_Destroy(AIXP aixp);
void AIXP_StartFname(AIXP aixp, const char* fname, void* atr = nullptr);
void AIXP_Stop(AIXP aixp);
void AIXP_Pause(AIXP aixp, int32_t sw);
int32_t AIXP_GetStat(AIXP aixp);
void AIXP_GetTime(AIXP aixp, int32_t* ncount, int32_t* tscale);
ADXT AIXP_GetAdxt(AIXP aixp, int32_t trno);

namespace platform {

// A stream player fed with PCM instead of a file (the movie kit's sound).
// Begin: clears the queue and plays `channels` channels at `rate`.
void adxt_feed_begin(ADXT adxt, int32_t channels, int32_t rate);
// Queues frames; returns the frames taken (the queue holds about a second).
int32_t adxt_feed(ADXT adxt, const int16_t* pcm, int32_t frames);
// Frames queued and not yet played.
int32_t adxt_feed_queued(ADXT adxt);
// No more frames follow: the player ends once the queue is played.
void adxt_feed_end(ADXT adxt);
// Whether the kit's server thread runs.
bool adxm_server_thread_running();

}  // namespace platform
