// Stand-in for the movie kit (see mwply.h).
#include "platform/mwply.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "platform/audio.h"

using platform::audio::kit_mutex;
using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

constexpr uint32_t kMagic = 0x4D575059;  // "MWPY"
constexpr int kFrameCap = 24;            // frames decoded ahead at most
// 59.94 Hz is 60,000 / 1,001, so one period lasts exactly 1,001 units and the manual clock gathers
// no rounding error.
constexpr int kTickUnits = 1001;         // one 59.94 Hz period in 1/60,000 s

// One per process, reached through lib(). Players are listed here from creation to destruction, so
// service_all can find them.
struct Lib {
  bool up = false;
  MwsfdInitPrm prm{};
  std::vector<MWPLY> players;
};
// Never destroyed: a movie task closed by the application's own shut-down,
// which may run after static destructors, still finds the player list.
Lib& lib() {
  static Lib* l = new Lib;
  return *l;
}

void service_all();

}  // namespace

// One movie player, built inside the caller's work memory. The demuxer fills frames and the sound
// player ahead of time, and clock decides when a queued picture is due.
struct MWPLY_OBJ {
  uint32_t magic = kMagic;
  int32_t stat = MWSFD_STAT_STOP;
  int32_t max_w = 640, max_h = 480, pool = 3;
  bool auto_time = true;
  bool paused = false;
  int64_t clock = 0;  // 1/60,000 s
  // Rendered-frame count of the audio output when the clock was last brought up to date; the
  // difference to the present count is what the automatic clock adds.
  uint64_t clock_mark = 0;
  int32_t outvol = 0;
  int32_t pitch = 2560, out_h = 480;
  int32_t serial = 0;
  // Demuxing and decoding.
  AVFormatContext* fmt = nullptr;
  AVCodecContext* vdec = nullptr;
  AVCodecContext* adec = nullptr;
  int vstream = -1, astream = -1;
  bool demux_eof = false, video_eof = false, audio_eof = false;
  // Timestamp of the first picture that carries one. Movie time counts from it, so a stream whose
  // timestamps start late still begins at 0.
  int64_t first_pts = AV_NOPTS_VALUE;
  std::deque<AVFrame*> frames;
  std::vector<int64_t> frame_time;  // parallel to frames, 1/60,000 s
  // The picture last handed out, no longer in the queue. The player owns it, and the bufadr given
  // to the caller points into it.
  AVFrame* cur = nullptr;
  int64_t cur_time = 0;
  int32_t fno = 0;
  // Interleaved samples that the sound player has not accepted yet.
  std::vector<int16_t> pcm_pending;
  int achannels = 0;
  SwsContext* sws = nullptr;
  // The sound's stream player.
  alignas(16) uint8_t adxt_work[ADXT_WORK_SIZE];
  ADXT adxt = nullptr;

  // Returns the player to its unopened state. Each pointer is tested, so it also clears up after
  // an open() that stopped halfway. The sound player is stopped but kept for the next movie.
  void close_media() {
    for (AVFrame* f : frames) av_frame_free(&f);
    frames.clear();
    frame_time.clear();
    if (cur) av_frame_free(&cur);
    if (vdec) avcodec_free_context(&vdec);
    if (adec) avcodec_free_context(&adec);
    if (fmt) avformat_close_input(&fmt);
    if (sws) sws_freeContext(sws);
    sws = nullptr;
    vstream = astream = -1;
    demux_eof = video_eof = audio_eof = false;
    first_pts = AV_NOPTS_VALUE;
    pcm_pending.clear();
    if (adxt) ADXT_Stop(adxt);
  }

  // Returns null when no decoder exists or it can't be opened: avcodec_free_context also nulls c,
  // so the last return covers that failure too.
  static AVCodecContext* open_decoder(AVStream* st) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) return nullptr;
    c->thread_count = 1;
    if (avcodec_parameters_to_context(c, st->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0)
      avcodec_free_context(&c);
    return c;
  }

  // On false, whatever was opened so far stays in the fields; the caller has to run close_media.
  bool open(const char* fname) {
    if (!fname || avformat_open_input(&fmt, fname, nullptr, nullptr) < 0) return false;
    // Bounds how much avformat_find_stream_info reads to find out the streams: 1 MiB.
    fmt->probesize = 1 << 20;
    if (avformat_find_stream_info(fmt, nullptr) < 0) return false;
    vstream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (vstream < 0) return false;
    AVCodecParameters* vp = fmt->streams[vstream]->codecpar;
    if (vp->codec_id != AV_CODEC_ID_MPEG1VIDEO && vp->codec_id != AV_CODEC_ID_MPEG2VIDEO) return false;
    if (vp->width <= 0 || vp->height <= 0 || vp->width > max_w || vp->height > max_h) return false;
    vdec = open_decoder(fmt->streams[vstream]);
    if (!vdec) return false;
    // Passing vstream as the related stream prefers sound from the same program as the picture.
    astream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, vstream, nullptr, 0);
    if (astream >= 0) {
      adec = open_decoder(fmt->streams[astream]);
      // Sound that can't be decoded is no reason to refuse the movie: it then plays as a silent
      // one.
      if (!adec || adec->sample_rate <= 0) {
        if (adec) avcodec_free_context(&adec);
        astream = -1;
      }
    }
    // Discarded streams are dropped by the demuxer, so service() spends no packets of its budget
    // on them.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
      if (int(i) != vstream && int(i) != astream) fmt->streams[i]->discard = AVDISCARD_ALL;
    if (astream >= 0 && adxt) {
      // At most two channels are played, and a layout without a channel count is taken as mono.
      achannels = std::min(2, adec->ch_layout.nb_channels > 0 ? adec->ch_layout.nb_channels : 1);
      platform::adxt_feed_begin(adxt, achannels, adec->sample_rate);
    } else {
      // With no sound to wait for, service() reads for pictures alone.
      audio_eof = true;
    }
    return true;
  }

  // Hands over as much as the sound player accepts and keeps the rest for a later call. The count
  // is per channel: with 600 stereo samples pending, 300 are offered; if 200 are taken, 400 values
  // are erased.
  void push_pcm() {
    if (pcm_pending.empty()) return;
    int32_t n =
        platform::adxt_feed(adxt, pcm_pending.data(), int32_t(pcm_pending.size() / size_t(achannels)));
    pcm_pending.erase(pcm_pending.begin(), pcm_pending.begin() + ptrdiff_t(n) * achannels);
  }

  // Turns decoded sound into interleaved 16-bit samples with achannels values per sample, whatever
  // the decoder's layout.
  void take_audio(const AVFrame* f) {
    int nch = f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : 1;
    auto fmtid = AVSampleFormat(f->format);
    for (int i = 0; i < f->nb_samples; ++i) {
      for (int c = 0; c < achannels; ++c) {
        // A frame with fewer channels than the output repeats its last one: mono into stereo gives
        // min(1, 0) = 0 for the right side.
        int sc = std::min(c, nch - 1);
        float v = 0;
        switch (fmtid) {
          case AV_SAMPLE_FMT_S16:
            v = reinterpret_cast<const int16_t*>(f->data[0])[i * nch + sc];
            break;
          case AV_SAMPLE_FMT_S16P:
            v = reinterpret_cast<const int16_t*>(f->data[sc])[i];
            break;
          case AV_SAMPLE_FMT_FLT:
            v = reinterpret_cast<const float*>(f->data[0])[i * nch + sc] * 32767.0f;
            break;
          case AV_SAMPLE_FMT_FLTP:
            v = reinterpret_cast<const float*>(f->data[sc])[i] * 32767.0f;
            break;
          case AV_SAMPLE_FMT_S32P:
            v = float(reinterpret_cast<const int32_t*>(f->data[sc])[i] >> 16);
            break;
          // Other sample formats give zeros, so the sound keeps its length and the clock and play
          // end still work.
          default:
            break;
        }
        pcm_pending.push_back(int16_t(std::max(-32768.0f, std::min(32767.0f, v))));
      }
    }
  }

  void take_video(AVFrame* f) {
    int64_t pts = f->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = f->pts;
    AVRational tb = fmt->streams[vstream]->time_base;
    int64_t t = 0;
    if (pts != AV_NOPTS_VALUE) {
      if (first_pts == AV_NOPTS_VALUE) first_pts = pts;
      // Converts from the stream's time base to movie time: with a base of 1/90,000, a distance of
      // 3,003 becomes 2,002 units.
      t = av_rescale_q(pts - first_pts, tb, AVRational{1, MWSFD_TIME_SCALE});
    } else if (!frame_time.empty()) {
      t = frame_time.back();
    }
    // The clone holds its own reference to the picture data, so drain() may unref and reuse f.
    frames.push_back(av_frame_clone(f));
    frame_time.push_back(t);
  }

  // Takes out what the decoder has ready. The loop ends when it wants more packets, or with
  // AVERROR_EOF once it has been flushed; only the latter marks the stream as finished.
  void drain(AVCodecContext* dec, bool video) {
    AVFrame* f = av_frame_alloc();
    int r;
    while ((r = avcodec_receive_frame(dec, f)) == 0) {
      if (video)
        take_video(f);
      else
        take_audio(f);
      av_frame_unref(f);
    }
    if (r == AVERROR_EOF) (video ? video_eof : audio_eof) = true;
    av_frame_free(&f);
  }

  // Decodes ahead: a few frames of picture and a quarter second of sound.
  void service() {
    if (stat != MWSFD_STAT_PLAYING || !fmt) return;
    // Samples left from the last call go first; while some are pending, no more sound is
    // requested.
    if (adxt && !audio_eof) push_pcm();
    AVPacket* pkt = av_packet_alloc();
    // At most 256 rounds, so one call can't hold the kit lock for the length of a file.
    for (int guard = 0; guard < 256; ++guard) {
      // Pictures are wanted up to the pool size, sound up to a quarter second: 12,000 samples at
      // 48,000 Hz. An unfinished audio_eof implies that adec exists.
      bool need_video = !video_eof && int(frames.size()) < pool;
      bool need_audio = !audio_eof && adxt && pcm_pending.empty() &&
                        platform::adxt_feed_queued(adxt) < adec->sample_rate / 4;
      if (!need_video && !need_audio) break;
      // Reading on for sound also brings in pictures beyond the pool size; this cap stops that
      // from filling memory.
      if (int(frames.size()) >= kFrameCap) break;
      // The decoders were already flushed when the file ended, so one drain each yields all they
      // still hold.
      if (demux_eof) {
        if (!video_eof) drain(vdec, true);
        if (adec && !audio_eof) drain(adec, false);
        video_eof = true;
        if (adec && audio_eof == false) audio_eof = true;
        break;
      }
      int r = av_read_frame(fmt, pkt);
      if (r < 0) {
        // A read error counts as the end of the file. The null packets switch the decoders to
        // draining, which a later round completes.
        demux_eof = true;
        avcodec_send_packet(vdec, nullptr);
        if (adec) avcodec_send_packet(adec, nullptr);
        continue;
      }
      if (pkt->stream_index == vstream) {
        // Draining after each packet leaves the decoder with room to accept the next one.
        if (avcodec_send_packet(vdec, pkt) == 0) drain(vdec, true);
      } else if (pkt->stream_index == astream && adec) {
        if (avcodec_send_packet(adec, pkt) == 0) drain(adec, false);
        push_pcm();
      }
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (adxt && audio_eof) {
      // The end is announced only after the last pending samples are accepted; until then each
      // later call tries again.
      push_pcm();
      if (pcm_pending.empty()) platform::adxt_feed_end(adxt);
    }
    // Automatic clock: follows the sound output.
    uint64_t now = platform::audio::rendered_frames();
    // One second of rendered output, kRate frames, adds 60,000 units.
    if (auto_time && !paused) clock += int64_t(now - clock_mark) * MWSFD_TIME_SCALE / platform::audio::kRate;
    // Moved on even while paused or on the manual clock, so that stretch isn't added in one jump
    // when the automatic clock resumes.
    clock_mark = now;
    // Play end: every picture handed over and the sound played out.
    if (video_eof && frames.empty()) {
      int32_t as = adxt ? ADXT_GetStat(adxt) : ADXT_STAT_STOP;
      // A sound player that failed or was stopped counts as finished too; otherwise the movie
      // would never reach its play end.
      bool sound_done =
          astream < 0 || as == ADXT_STAT_PLAYEND || as == ADXT_STAT_ERROR || as == ADXT_STAT_STOP;
      if (sound_done) stat = MWSFD_STAT_PLAYEND;
    }
  }
};

namespace {

// A handle counts only if it is non-null and carries the magic; with others the entry points do
// nothing or return a neutral value.
bool ok(MWPLY p) { return p && p->magic == kMagic; }

void service_all() {
  for (MWPLY p : lib().players) p->service();
}

}  // namespace

// A second call changes nothing and keeps the first parameters. The log level set here holds for
// libav in the whole process.
void mwPlyInitSfdFx(const MwsfdInitPrm* prm) {
  Lock lk(kit_mutex());
  if (lib().up) return;
  lib().up = true;
  if (prm) lib().prm = *prm;
  av_log_set_level(AV_LOG_QUIET);
  platform::audio::add_service(service_all);
}

// Ends the background servicing only. Existing players stay listed and still need mwPlyDestroy.
void mwPlyFinishSfdFx() {
  Lock lk(kit_mutex());
  if (!lib().up) return;
  platform::audio::remove_service(service_all);
  lib().up = false;
}

// The extra alignment leaves room to round up a work address of any alignment.
int32_t mwPlyCalcWorkCprmSfd(const MwsfdCrePrm*) { return int32_t(sizeof(MWPLY_OBJ) + alignof(MWPLY_OBJ)); }

MWPLY mwPlyCreateSofdec(const MwsfdCrePrm* cprm) {
  Lock lk(kit_mutex());
  if (!lib().up || !cprm || !cprm->work) return nullptr;
  uintptr_t w = reinterpret_cast<uintptr_t>(cprm->work);
  // Rounds up to the object's alignment: with 16, 0x1009 becomes 0x1010, and the 7 bytes skipped
  // count against wksize.
  uintptr_t a = (w + alignof(MWPLY_OBJ) - 1) & ~uintptr_t(alignof(MWPLY_OBJ) - 1);
  if (cprm->wksize < 0 || a - w + sizeof(MWPLY_OBJ) > size_t(cprm->wksize)) return nullptr;
  MWPLY p = new (reinterpret_cast<void*>(a)) MWPLY_OBJ();
  // The caller may lower the limits but not raise them; zero or negative values keep the defaults.
  if (cprm->max_width > 0) p->max_w = std::min(640, cprm->max_width);
  if (cprm->max_height > 0) p->max_h = std::min(480, cprm->max_height);
  if (cprm->nfrm_pool_wk > 0) p->pool = std::min(kFrameCap, cprm->nfrm_pool_wk);
  // The sound player works in memory inside this object, so it must be destroyed before the object
  // is.
  p->adxt = ADXT_Create(2, p->adxt_work, int32_t(sizeof p->adxt_work));
  if (!p->adxt) {
    p->~MWPLY_OBJ();
    return nullptr;
  }
  lib().players.push_back(p);
  return p;
}

// The order matters: the media close while the sound player still exists, the list forgets the
// player before it goes, and the destructor runs last. The work memory stays the caller's, who may
// reuse it only after this.
void mwPlyDestroy(MWPLY mwply) {
  Lock lk(kit_mutex());
  if (!ok(mwply)) return;
  mwply->close_media();
  auto& v = lib().players;
  v.erase(std::remove(v.begin(), v.end(), mwply), v.end());
  ADXT_Destroy(mwply->adxt);
  mwply->magic = 0;
  mwply->~MWPLY_OBJ();
}

void mwPlySetUpdateTimeAuto(MWPLY mwply, int32_t sw) {
  Lock lk(kit_mutex());
  if (ok(mwply)) mwply->auto_time = sw != 0;
}

// Steps the manual clock: a disp_cycle of 2 adds 2,002 units, and values below 1 count as 1.
void mwPlyUpdateTime(MWPLY mwply) {
  Lock lk(kit_mutex());
  if (!ok(mwply) || mwply->auto_time || mwply->paused || mwply->stat != MWSFD_STAT_PLAYING) return;
  mwply->clock += kTickUnits * std::max(1, lib().prm.disp_cycle);
}

// Replaces whatever was playing. Volume, pause state and clock mode carry over from the previous
// movie.
void mwPlyStartFname(MWPLY mwply, const char* fname) {
  Lock lk(kit_mutex());
  if (!ok(mwply)) return;
  mwply->close_media();
  mwply->clock = 0;
  mwply->clock_mark = platform::audio::rendered_frames();
  mwply->fno = 0;
  mwply->stat = MWSFD_STAT_PREP;
  if (!mwply->open(fname)) {
    mwply->close_media();
    mwply->stat = MWSFD_STAT_ERROR;
    return;
  }
  // A player paused before the start begins paused, so the sound has to be told again.
  ADXT_Pause(mwply->adxt, mwply->paused ? 1 : 0);
  mwply->stat = MWSFD_STAT_PLAYING;
}

void mwPlyStop(MWPLY mwply) {
  Lock lk(kit_mutex());
  if (!ok(mwply)) return;
  mwply->close_media();
  mwply->stat = MWSFD_STAT_STOP;
}

void mwPlyPause(MWPLY mwply, int32_t sw) {
  Lock lk(kit_mutex());
  if (!ok(mwply)) return;
  mwply->paused = sw != 0;
  // Starts the count afresh, so output rendered before this moment isn't added to the clock later.
  mwply->clock_mark = platform::audio::rendered_frames();
  ADXT_Pause(mwply->adxt, sw != 0 ? 1 : 0);
}

void mwPlySetOutVol(MWPLY mwply, int32_t vol) {
  Lock lk(kit_mutex());
  if (!ok(mwply)) return;
  mwply->outvol = vol;
  ADXT_SetOutVol(mwply->adxt, vol);
}

int32_t mwPlyGetOutVol(MWPLY mwply) {
  Lock lk(kit_mutex());
  return ok(mwply) ? mwply->outvol : 0;
}

ADXT mwPlyGetAdxtHn(MWPLY mwply) {
  Lock lk(kit_mutex());
  return ok(mwply) ? mwply->adxt : nullptr;
}

void mwPlyGetCurFrm(MWPLY mwply, MwsfdFrmObj* frm) {
  if (!frm) return;
  // Cleared before the checks, so each early return leaves bufadr null, meaning no new frame.
  std::memset(frm, 0, sizeof *frm);
  Lock lk(kit_mutex());
  if (!ok(mwply)) return;
  // Without the server thread, this call does the decoding itself.
  if (!platform::adxm_server_thread_running()) mwply->service();
  if (mwply->stat != MWSFD_STAT_PLAYING && mwply->stat != MWSFD_STAT_PLAYEND) return;
  // The newest decoded picture that is due.
  int due = -1;
  // With times 0, 2,002 and 4,004 and a clock of 2,500, due becomes 1: picture 0 is dropped but
  // counted, and picture 1 goes out with fno 1.
  for (size_t i = 0; i < mwply->frames.size(); ++i)
    if (mwply->frame_time[i] <= mwply->clock) due = int(i);
  if (due < 0) return;
  // The previous picture is freed only now that a newer one is due, so until then it can still be
  // converted.
  if (mwply->cur) av_frame_free(&mwply->cur);
  for (int i = 0; i < due; ++i) {
    av_frame_free(&mwply->frames.front());
    mwply->frames.pop_front();
    mwply->frame_time.erase(mwply->frame_time.begin());
    ++mwply->fno;
  }
  mwply->cur = mwply->frames.front();
  mwply->cur_time = mwply->frame_time.front();
  mwply->frames.pop_front();
  mwply->frame_time.erase(mwply->frame_time.begin());
  AVFrame* f = mwply->cur;
  frm->bufadr = f->data[0];
  // Goes on counting across movies, while fno restarts with each one.
  frm->frmid = ++mwply->serial;
  frm->bufmt = MWSFD_BUFFMT_DEFAULT;
  frm->width = f->width;
  frm->height = f->height;
  // Size in 16-pixel macroblocks, rounded up: a width of 350 gives 22.
  frm->x_mb = (f->width + 15) / 16;
  frm->y_mb = (f->height + 15) / 16;
  frm->ptype = int32_t(f->pict_type);
  AVRational fr = mwply->fmt ? mwply->fmt->streams[mwply->vstream]->avg_frame_rate : AVRational{0, 1};
  // A rate of 30,000/1,001 gives 29,970.
  frm->fps = fr.den ? int32_t(int64_t(fr.num) * 1000 / fr.den) : 0;
  frm->fno = mwply->fno++;
  frm->time = int32_t(mwply->cur_time);
  frm->tunit = MWSFD_TIME_SCALE;
  frm->codec = mwply->vdec && mwply->vdec->codec_id == AV_CODEC_ID_MPEG1VIDEO ? 1 : 2;
}

void mwPlyFxSetOutBufPitchHeight(MWPLY mwply, int32_t pitch, int32_t height) {
  Lock lk(kit_mutex());
  // A pitch is in bytes, and 4 is one RGBA pixel; smaller values leave the old setting.
  if (!ok(mwply) || pitch < 4 || height < 1) return;
  mwply->pitch = pitch;
  mwply->out_h = height;
}

void mwPlyFxCnvFrmRgba8888(MWPLY mwply, MwsfdFrmObj* frm, uint8_t* out) {
  Lock lk(kit_mutex());
  // Only the picture last handed out can be converted; a frame that was released or replaced no
  // longer matches and leaves out untouched. The buffer must hold pitch times height bytes.
  if (!ok(mwply) || !frm || !out || !mwply->cur || frm->bufadr != mwply->cur->data[0]) return;
  AVFrame* f = mwply->cur;
  int ow = mwply->pitch / 4, oh = mwply->out_h;
  // The scaler is reused as long as sizes and format stay the same.
  mwply->sws = sws_getCachedContext(mwply->sws, f->width, f->height, AVPixelFormat(f->format), ow, oh,
                                    AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!mwply->sws) return;
  uint8_t* dst[4] = {out, nullptr, nullptr, nullptr};
  int stride[4] = {mwply->pitch, 0, 0, 0};
  sws_scale(mwply->sws, f->data, f->linesize, 0, f->height, dst, stride);
}

void mwPlyRelCurFrm(MWPLY mwply) {
  Lock lk(kit_mutex());
  if (ok(mwply) && mwply->cur) av_frame_free(&mwply->cur);
}

int32_t mwPlyGetStat(MWPLY mwply) {
  Lock lk(kit_mutex());
  return ok(mwply) ? mwply->stat : MWSFD_STAT_STOP;
}

void mwPlyGetTime(MWPLY mwply, int32_t* ncount, int32_t* tscale) {
  Lock lk(kit_mutex());
  if (ncount) *ncount = ok(mwply) ? int32_t(mwply->clock) : 0;
  if (tscale) *tscale = MWSFD_TIME_SCALE;
}
