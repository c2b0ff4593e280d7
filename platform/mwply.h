// Stand-in for the movie kit: plays an MPEG program stream (MPEG-1/2 video
// of at most 640 x 480 and its sound) read with libavformat and decoded with
// libavcodec. Frames are handed over one at a time and converted to RGBA
// with libswscale; the sound plays through a stream player of the stream kit
// (mwPlyGetAdxtHn), so its output volume and speaker levels apply.
//
// Status: 0 stopped, 1 preparing, 2 playing, 3 play end, 4 error. Movie time
// is count / scale seconds with a scale of 60,000; with the automatic clock
// off it advances by one display period (1/59.94 s) per mwPlyUpdateTime,
// otherwise with the sound output. Decoding runs on the stream kit's server
// thread when it runs, else on the main thread inside mwPlyGetCurFrm and
// ADXM_ExecMain. Every call is made from the main thread.
#pragma once
#include <cstdint>

#include "platform/adxt.h"

struct MWPLY_OBJ;
typedef MWPLY_OBJ* MWPLY;

enum : int32_t {
  MWSFD_STAT_STOP = 0,
  MWSFD_STAT_PREP = 1,
  MWSFD_STAT_PLAYING = 2,
  MWSFD_STAT_PLAYEND = 3,
  MWSFD_STAT_ERROR = 4,
};
enum : int32_t { MWSFD_TIME_SCALE = 60000, MWSFD_BUFFMT_DEFAULT = 0, MWSFD_FTYPE_SFD = 1 };

struct MwsfdInitPrm {
  float vhz;             // display rate
  int32_t disp_cycle;    // display periods per frame step
  int32_t disp_latency;  // periods between decoding and display
  int32_t dec_svr;       // decode on the server thread
};

struct MwsfdCrePrm {
  int32_t ftype;
  int32_t max_bps;
  int32_t max_width, max_height;
  int32_t nfrm_pool_wk;  // frame buffers
  int32_t max_stm;
  int32_t buffmt;
  void* work;
  int32_t wksize;
};

// The current frame (bufadr null: no new frame).
struct MwsfdFrmObj {
  uint8_t* bufadr;
  int32_t frmid;
  int32_t bufmt;
  int32_t width, height;
  int32_t x_mb, y_mb;
  int32_t ptype;
  int32_t fps;  // frames per 1,000 s
  int32_t fno;
  int32_t time, tunit;
  int32_t concat_cnt, concat_fno, concat_time;
  int32_t errcnt, rcvcnt;
  void* usrdatptr;
  int32_t usrdatsz;
  int32_t frmtype, codec;
  int32_t reserved[8];
};

void mwPlyInitSfdFx(const MwsfdInitPrm* prm);
void mwPlyFinishSfdFx();
int32_t mwPlyCalcWorkCprmSfd(const MwsfdCrePrm* cprm);
// Null when the work is missing, too small or misaligned, or the library
// is not initialised.
MWPLY mwPlyCreateSofdec(const MwsfdCrePrm* cprm);
void mwPlyDestroy(MWPLY mwply);
void mwPlySetUpdateTimeAuto(MWPLY mwply, int32_t sw);
void mwPlyUpdateTime(MWPLY mwply);
void mwPlyStartFname(MWPLY mwply, const char* fname);
void mwPlyStop(MWPLY mwply);
void mwPlyPause(MWPLY mwply, int32_t sw);
void mwPlySetOutVol(MWPLY mwply, int32_t vol);
int32_t mwPlyGetOutVol(MWPLY mwply);
ADXT mwPlyGetAdxtHn(MWPLY mwply);
void mwPlyGetCurFrm(MWPLY mwply, MwsfdFrmObj* frm);
void mwPlyFxSetOutBufPitchHeight(MWPLY mwply, int32_t pitch, int32_t height);
// Converts the current frame, scaled to the output buffer's width
// (pitch / 4) and height.
void mwPlyFxCnvFrmRgba8888(MWPLY mwply, MwsfdFrmObj* frm, uint8_t* out);
void mwPlyRelCurFrm(MWPLY mwply);
int32_t mwPlyGetStat(MWPLY mwply);
void mwPlyGetTime(MWPLY mwply, int32_t* ncount, int32_t* tscale);
