/*
 * Plays ADX music, AIX surround tracks and voice clips on a fixed set of channels, one file at a
 * time per channel. Starts go through start(), which picks a channel and builds a player for it;
 * later calls find the channel again by number, or take the newest one for a negative number.
 * Nothing moves by itself: ctrl_adx must run regularly to advance fades, release finished
 * one-shots and refresh the play times that other calls read. init_adx has to come first, since it
 * also reads the file headers that supply channel counts and lengths.
 */
#include "sound/stream.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "core/config.h"
#include "core/main.h"
#include "core/system.h"
#include "sound/sound.h"

// The position in this table is the index taken by the play calls and kept as the channel's id.
// The extension picks the player: a name not ending in ".adx" is played through AIXP.
const char* const adx_name_table[ADX_MAX] = {
    "KZR_ADV.adx",       "KZR_BGM01.adx",     "KZR_BGM02.adx",     "KZR_BGM03.adx",     "KZR_BGM04.adx",
    "KZR_BGM05.adx",     "KZR_BGM06.adx",     "KZR_BGM07.adx",     "KZR_BGM08.adx",     "KZR_ENDING.adx",
    "KZR_RESULT.adx",    "KZR_SELECTOR.adx",  "KZR_LOOP.adx",      "KZR_GAMEOVER.adx",  "KZR_THE_END.adx",
    "KZR_CLASSIC01.adx", "KZR_CLASSIC02.adx", "KZR_CLASSIC03.adx", "KZR_CLASSIC04.adx", "KZR_CLASSIC05.adx",
    "KZR_CLASSIC06.adx", "kzrbgm01D.adx",     "BGM_KZR2D.adx",     "Surround.aix",
};

namespace {

// Ranges of voice names, inclusive: the first name and the last three-digit number.
struct VoiceRange {
  const char* first;
  // Compared with the number in the name's last three digits, so {"U01C031", 103} covers 31 to 103
  // and {"S15C002", 2} is a single voice. It must stay at or below 255, because a voice code keeps
  // its number in one byte.
  int last;
};
const VoiceRange kVoiceRanges[] = {
    {"A01C000", 3},   {"A03C000", 9},  {"A04C000", 7},   {"A05C000", 4},  {"A10C000", 7},  {"A20C000", 7},
    {"A30C000", 7},   {"M012000", 2},  {"M013000", 4},   {"M01C000", 29}, {"M022000", 3},  {"M023000", 4},
    {"M02C000", 33},  {"M032000", 1},  {"M033000", 0},   {"M03C000", 16}, {"M043000", 0},  {"M04C000", 5},
    {"M052000", 3},   {"M053000", 4},  {"M05C000", 16},  {"M062000", 1},  {"M063000", 1},  {"M06C000", 5},
    {"M072000", 0},   {"M073000", 0},  {"M07C000", 7},   {"M102000", 3},  {"M103000", 2},  {"M10C000", 7},
    {"S002000", 1},   {"S003000", 2},  {"S00C000", 2},   {"S012000", 0},  {"S013000", 1},  {"S01C000", 1},
    {"S022000", 0},   {"S032000", 0},  {"S033000", 1},   {"S03C001", 1},  {"S043000", 0},  {"S04C000", 0},
    {"S053000", 0},   {"S05C000", 2},  {"S072000", 0},   {"S073000", 1},  {"S07C000", 1},  {"S082000", 0},
    {"S083000", 0},   {"S092000", 1},  {"S093000", 0},   {"S09C000", 1},  {"S103000", 0},  {"S10C000", 0},
    {"S112000", 0},   {"S113000", 1},  {"S11C000", 0},   {"S123000", 0},  {"S12C000", 0},  {"S132000", 0},
    {"S133000", 1},   {"S143000", 0},  {"S14C000", 0},   {"S152000", 0},  {"S153000", 0},  {"S15C002", 2},
    {"S162000", 0},   {"S172000", 0},  {"S173000", 1},   {"S17C000", 1},  {"S192000", 2},  {"S193000", 0},
    {"S212003", 3},   {"S213000", 0},  {"S222000", 0},   {"S223000", 0},  {"S993000", 28}, {"S99C000", 20},
    {"T012000", 1},   {"T01A000", 8},  {"T01B000", 7},   {"T022000", 1},  {"T02A000", 2},  {"T032000", 6},
    {"T033000", 3},   {"T03A000", 5},  {"T042000", 1},   {"T04A000", 5},  {"T05A000", 2},  {"T05B000", 5},
    {"T062000", 1},   {"T06A000", 0},  {"U002000", 44},  {"U003000", 88}, {"U00C000", 36}, {"U012000", 135},
    {"U013000", 134}, {"U01C000", 29}, {"U01C031", 103},
};

// Expands the ranges once, on first use, and never changes the vector afterwards, so pointers into
// it stay valid.
const std::vector<u32>& voice_codes() {
  static std::vector<u32> codes = [] {
    std::vector<u32> v;
    for (const VoiceRange& r : kVoiceRanges) {
      u32 base = u32(get_voice_code(r.first));
      for (int n = int(base & 0xFF); n <= r.last; ++n) v.push_back((base & 0xFFFFFF00u) | u32(n & 0xFF));
    }
    return v;
  }();
  return codes;
}

struct AdxState {
  AdxWork ch[ADX_CHANNEL_MAX];
  // Keyed by table index for music and by voice code for voices. The two can share a map because a
  // voice code has its letter in the top byte ('A' gives 0x41000000 and up), far above any table
  // index.
  std::map<u32, AdxInfo> info;
  bool use_thread = false;
  bool available = false;
};
AdxState adx_state;

// Library errors are dropped here; failures show up only through null players and the error status
// checked in ctrl_adx_handler.
void adx_error_callback(void*, const char*) {}

// The length test keeps the pointer n - 4 inside the string for short names.
bool ends_with_adx(const char* name) {
  size_t n = std::strlen(name);
  return n >= 4 && std::strcmp(name + n - 4, ".adx") == 0;
}

// A start on channel `ch` (negative: the first free channel).
AdxWork* start_channel(int ch) {
  if (ch > 3) ch = 3;
  if (ch < 0) {
    for (AdxWork& w : adx_state.ch)
      if (!(w.flag & ADX_FLAG_USE)) return &w;
    return nullptr;
  }
  return &adx_state.ch[ch];
}

// Any other use of `ch` (negative: the channel started most recently).
AdxWork* use_channel(int ch) {
  if (ch > 3) ch = 3;
  if (ch >= 0) return (adx_state.ch[ch].flag & ADX_FLAG_USE) ? &adx_state.ch[ch] : nullptr;
  AdxWork* best = nullptr;
  for (AdxWork& w : adx_state.ch)
    if ((w.flag & ADX_FLAG_USE) && (!best || w.frame < best->frame)) best = &w;
  return best;
}

void destroy_players(AdxWork* w) {
  if (w->adxt) {
    ADXT_Stop(w->adxt);
    ADXT_Destroy(w->adxt);
  }
  if (w->aixp) {
    AIXP_Stop(w->aixp);
    AIXP_Destroy(w->aixp);
  }
  w->adxt = nullptr;
  w->aixp = nullptr;
}

// Returns the channel to its idle state; clearing the flag is what makes it free for
// start_channel. The channel number `ch` is left alone, so callers can still return it afterwards.
void end_channel(AdxWork* w) {
  destroy_players(w);
  w->flag = 0;
  w->frame = 0;
  w->play_cnt = w->play_freq = 0;
  w->volume = w->fade_volume = 0.0f;
  w->fade_duration = w->fade_time = w->fade_wait = 0;
  w->id = 0;
  w->fname[0] = '\0';
}

// Maps volume linearly to the library's attenuation: 1.0 gives 0, 0.5 gives -200, and values next
// to zero jump to -999 for silence, where the formula alone would stop at -400. An AIX player has
// no level of its own here, so both of its tracks are set.
void set_adx_volume_internal(AdxWork* w, float volume) {
  int level = std::fabs(volume) < 0.00001f ? -999 : int(volume * 400.0f) - 400;
  if (w->adxt) ADXT_SetOutVol(w->adxt, level);
  if (w->aixp)
    for (int t = 0; t < 2; ++t) ADXT_SetOutVol(AIXP_GetAdxt(w->aixp, t), level);
  w->volume = volume;
}

// Plays a two-track file, with track 0 left on its default routing and track 1 sent to the rear
// speakers. The caller's attributes are not passed in, so the one-shot and loop handling does not
// apply to these channels.
int play_aix_internal(AdxWork* w, int index) {
  // Both kinds of player are built in the same w->work buffer, so the other kind must be destroyed
  // before this one is created.
  if (w->adxt) {
    ADXT_Stop(w->adxt);
    ADXT_Destroy(w->adxt);
    w->adxt = nullptr;
  }
  if (!w->aixp) w->aixp = AIXP_Create(2, 2, w->work, AIXP_WORK_SIZE);
  if (!w->aixp) return -1;
  ADXT rear = AIXP_GetAdxt(w->aixp, 1);
  // Speakers 0 and 1 are the front pair, 2 and 3 the rear pair. Each side of the track is muted in
  // front (-960) and sent at full level to the back.
  ADXT_SetSendSpeakerLevel(rear, 0, 0, -960);
  ADXT_SetSendSpeakerLevel(rear, 0, 2, 0);
  ADXT_SetSendSpeakerLevel(rear, 1, 1, -960);
  ADXT_SetSendSpeakerLevel(rear, 1, 3, 0);
  w->flag = ADX_FLAG_USE | ADX_FLAG_AIX;
  w->id = index;
  w->volume = 1.0f;
  w->frame = 0;
  std::snprintf(w->fname, sizeof w->fname, "rom/adx/%s", adx_name_table[index]);
  AIXP_StartFname(w->aixp, w->fname);
  set_adx_volume_internal(w, w->volume);
  return w->ch;
}

// `voice` non-zero: the voice code, played from "rom/adx/voice".
int play_adx_internal(AdxWork* w, int index, u32 voice, u32 attr) {
  // Out-of-range indexes are clamped to the ends of the table. A voice ignores the index and is
  // recorded with id 0.
  int id = index < 0 ? 0 : index > ADX_MAX - 1 ? ADX_MAX - 1 : index;
  if (!voice && !ends_with_adx(adx_name_table[id])) return play_aix_internal(w, id);
  if (w->aixp) {
    AIXP_Stop(w->aixp);
    AIXP_Destroy(w->aixp);
    w->aixp = nullptr;
  }
  if (!w->adxt) w->adxt = ADXT_Create(2, w->work, ADXT_WORK_SIZE);
  if (!w->adxt) return -1;
  w->id = voice ? 0 : id;
  w->frame = 0;
  w->volume = 1.0f;
  w->flag = attr | ADX_FLAG_USE;
  if (voice) {
    char name[16];
    get_voice_code_str(int(voice), name, sizeof name);
    std::snprintf(w->fname, sizeof w->fname, "rom/adx/voice/%s.adx", name);
  } else {
    std::snprintf(w->fname, sizeof w->fname, "rom/adx/%s", adx_name_table[id]);
  }
  // Without header data both levels stay at 1.0. Otherwise the rear is quieter than the front, and
  // single-channel voices are lowered further: 0.5 and 0.2 become -60 and -139 through
  // calc_adx_volume.
  float front = 1.0f, rear = 1.0f;
  auto it = adx_state.info.find(voice ? voice : u32(id));
  if (it != adx_state.info.end()) {
    if (it->second.nch == 1) {
      front = voice ? 0.5f : 1.0f;
      rear = voice ? 0.2f : 0.4f;
    } else {
      front = 1.0f;
      rear = 0.5f;
    }
  }
  // Without four-speaker output the rear share is folded into the front level and the rear
  // speakers are muted.
  if (!is_config_audio_4ch()) {
    front = calc_audio_mix_level(front, rear);
    rear = 0.0f;
  }
  int f = calc_adx_volume(front), r = calc_adx_volume(rear);
  ADXT_SetSendSpeakerLevel(w->adxt, 0, 0, f);
  ADXT_SetSendSpeakerLevel(w->adxt, 0, 1, f);
  ADXT_SetSendSpeakerLevel(w->adxt, 0, 2, r);
  ADXT_SetSendSpeakerLevel(w->adxt, 0, 3, r);
  ADXT_StartFname(w->adxt, w->fname);
  set_adx_volume_internal(w, 1.0f);
  return w->ch;
}

// Returns the channel number, or -1 when no channel is free or no player could be created. A busy
// numbered channel is cut off first, even if the new start then fails.
int start(int ch, int index, u32 voice, u32 attr) {
  AdxWork* w = start_channel(ch);
  if (!w) return -1;
  if (w->flag & ADX_FLAG_USE) end_channel(w);
  return play_adx_internal(w, index, voice, attr);
}

void ctrl_adx_handler() {
  for (AdxWork& w : adx_state.ch) {
    if (!(w.flag & ADX_FLAG_USE)) continue;
    // Set by the previous pass when a one-shot finished, so a finished one-shot still counts as in
    // use for one more pass.
    if (w.flag & ADX_FLAG_END_REQ) {
      end_channel(&w);
      continue;
    }
    if (w.flag & ADX_FLAG_FADE) {
      // The wait is used up before the fade clock starts, so the whole fade lasts wait plus
      // duration passes.
      if (w.fade_wait > 0) {
        --w.fade_wait;
      } else {
        if (w.volume != w.fade_volume) {
          // Each step covers an equal share of what is left. From 1.0 to 0.0 with duration 4, the
          // divisors 4, 3, 2, 1 give 0.75, 0.5, 0.25, 0. Because it works from the current volume,
          // a volume set midway still reaches the target on time. Once no passes are left the
          // target is assigned directly, which removes any rounding remainder that would keep the
          // two from comparing equal.
          int left = w.fade_duration - w.fade_time;
          set_adx_volume_internal(
              &w, left <= 0 ? w.fade_volume : w.volume + (w.fade_volume - w.volume) / float(left));
        } else if (w.flag & ADX_FLAG_FADE_END) {
          end_channel(&w);
          continue;
        } else {
          w.flag &= ~(ADX_FLAG_FADE | ADX_FLAG_FADE_END);
        }
        ++w.fade_time;
      }
    }
    int32_t stat;
    bool ended;
    if (w.aixp) {
      AIXP_GetTime(w.aixp, &w.play_cnt, &w.play_freq);
      stat = AIXP_GetStat(w.aixp);
      ended = stat == AIXP_STAT_PLAYEND || stat == AIXP_STAT_ERROR;
    } else {
      ADXT_GetTime(w.adxt, &w.play_cnt, &w.play_freq);
      stat = ADXT_GetStat(w.adxt);
      ended = stat == ADXT_STAT_PLAYEND || stat == ADXT_STAT_ERROR;
    }
    // A channel with neither flag stays in use after its file ends, until it is quit or started
    // again.
    if (ended) {
      if (w.flag & ADX_FLAG_ONESHOT)
        w.flag |= ADX_FLAG_END_REQ;
      else if ((w.flag & ADX_FLAG_LOOP) && w.adxt)
        ADXT_StartFname(w.adxt, w.fname);
    }
    ++w.frame;
  }
}

}  // namespace

int get_voice_code_list(const u32** list) {
  if (list) *list = voice_codes().data();
  return int(voice_codes().size());
}

AdxWork* get_adx_work(int ch) { return ch >= 0 && ch < ADX_CHANNEL_MAX ? &adx_state.ch[ch] : nullptr; }

// Reads only the first 2048 bytes of each file, enough for the header, and derives the length in
// seconds as samples divided by sample rate. Files that are absent or unreadable simply get no
// entry, and the lookups fall back to defaults.
void make_adx_info() {
  auto add = [](u32 key, const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return;
    u8 head[2048];
    size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    ADXHINFO h;
    if (ADXT_GetHdrInfo(head, int32_t(n), &h) != 0) return;
    AdxInfo info{h.nch, h.sfreq > 0 ? float(h.nsmpl) / float(h.sfreq) : 0.0f};
    adx_state.info.emplace(key, info);
  };
  char path[160];
  for (int i = 0; i < ADX_MAX; ++i) {
    if (!ends_with_adx(adx_name_table[i])) continue;
    std::snprintf(path, sizeof path, "rom/adx/%s", adx_name_table[i]);
    add(u32(i), path);
  }
  for (u32 code : voice_codes()) {
    char name[16];
    get_voice_code_str(int(code), name, sizeof name);
    std::snprintf(path, sizeof path, "rom/adx/voice/%s.adx", name);
    add(code, path);
  }
}

void init_adx() {
  ADXM_SetCbErr(adx_error_callback, nullptr);
  ADXLINUX_SetupAnsiFs();
  ADXLINUX_SetupSound();
  // The library's threads are left out under a debugger; dest_adx relies on this flag to shut down
  // only what was set up.
  adx_state.use_thread = !is_running_on_gdb();
  if (adx_state.use_thread) ADXM_SetupFramework();
  ADXT_Init();
  AIXP_Init();
  ADXT_SetDefSvrFreq(1);
  for (int i = 0; i < ADX_CHANNEL_MAX; ++i) {
    AdxWork& w = adx_state.ch[i];
    // The pointers are cleared first because end_channel stops and destroys any player it finds.
    w.adxt = nullptr;
    w.aixp = nullptr;
    end_channel(&w);
    w.ch = i8(i);
  }
  adx_state.info.clear();
  make_adx_info();
  adx_state.available = true;
}

// Undoes init_adx in reverse: the players go before the libraries that own them, and those before
// the sound and file layers. A second call does nothing.
void dest_adx() {
  if (!adx_state.available) return;
  for (AdxWork& w : adx_state.ch) end_channel(&w);
  AIXP_Finish();
  ADXT_Finish();
  if (adx_state.use_thread) ADXM_ShutdownFramework();
  ADXLINUX_ShutdownSound();
  ADXLINUX_ShutdownAnsiFs();
  adx_state.info.clear();
  adx_state.available = false;
}

void ctrl_adx() {
  if (!adx_state.available) return;
  ctrl_adx_handler();
  ADXM_ExecMain();
}

void disp_adx() {}

int play_adx(int ch, int index) { return start(ch, index, 0, 0); }
int play_adx_bgm(int ch, int index) { return start(ch, index, 0, ADX_FLAG_MUSIC); }
int play_adx_oneshot(int ch, int index) { return start(ch, index, 0, ADX_FLAG_ONESHOT); }
// -1 is get_voice_code's failure value, and 0 would mean "no voice" further down and play table
// entry 0 instead.
int play_adx_voice(int ch, int code) {
  if (code == -1 || code == 0) return -1;
  return start(ch, 0, u32(code), ADX_FLAG_VOICE | ADX_FLAG_ONESHOT);
}

int quit_adx(int ch) {
  AdxWork* w = use_channel(ch);
  if (!w) return -1;
  end_channel(w);
  return w->ch;
}

int quit_adx_all() {
  int n = 0;
  for (AdxWork& w : adx_state.ch)
    if (w.flag & ADX_FLAG_USE) {
      end_channel(&w);
      ++n;
    }
  return n;
}

int quit_adx_voice() {
  int n = 0;
  for (AdxWork& w : adx_state.ch)
    if ((w.flag & ADX_FLAG_USE) && (w.flag & ADX_FLAG_VOICE)) {
      end_channel(&w);
      ++n;
    }
  return n;
}

// Silences the channel but keeps its player and its in-use flag, so it is not offered as a free
// channel. quit_adx is the call that releases it.
int stop_adx(int ch) {
  AdxWork* w = use_channel(ch);
  if (!w) return -1;
  if (w->adxt) ADXT_Stop(w->adxt);
  if (w->aixp) AIXP_Stop(w->aixp);
  w->flag |= ADX_FLAG_STOP;
  return w->ch;
}

// A negative `pause` toggles the current state. Fades and the frame counter keep advancing while
// paused.
int pause_adx(int ch, int pause) {
  AdxWork* w = use_channel(ch);
  if (!w) return -1;
  bool on = pause < 0 ? !(w->flag & ADX_FLAG_PAUSE) : pause != 0;
  if (w->adxt) ADXT_Pause(w->adxt, on ? 1 : 0);
  if (w->aixp) AIXP_Pause(w->aixp, on ? 1 : 0);
  if (on)
    w->flag |= ADX_FLAG_PAUSE;
  else
    w->flag &= ~ADX_FLAG_PAUSE;
  return w->ch;
}

int set_adx_volume(int ch, float volume) {
  AdxWork* w = use_channel(ch);
  if (!w) return 0;
  set_adx_volume_internal(w, volume);
  return 1;
}

float get_adx_volume(int ch) {
  AdxWork* w = use_channel(ch);
  return w ? w->volume : 0.0f;
}

// Bit 1 fades in to the current volume, bit 2 fades out to silence, and bit 4 ends the channel
// once the fade is done. If 1 and 2 are both given, the fade-in wins. Times count ctrl_adx passes.
int set_adx_fade(int ch, int time, int wait, int mode) {
  AdxWork* w = use_channel(ch);
  if (!w || !(mode & 3)) return 0;
  if (mode & 1) {
    w->fade_volume = w->volume;
    // The fade starts from silence at once, also while it waits.
    if (time > 0) set_adx_volume_internal(w, 0.0f);
  } else {
    // With no duration the target equals the current volume, so the handler finds the fade
    // complete as soon as the wait is over; with bit 4 the sound is then cut without a ramp.
    w->fade_volume = time <= 0 ? w->volume : 0.0f;
  }
  if (mode & 4) w->flag |= ADX_FLAG_FADE_END;
  w->flag |= ADX_FLAG_FADE;
  w->fade_time = 0;
  w->fade_duration = time;
  w->fade_wait = wait;
  return 1;
}

int get_adx_id(int ch) {
  AdxWork* w = use_channel(ch);
  return w ? w->id : -1;
}

const char* get_adx_name(int index) {
  return adx_name_table[index < 0 ? 0 : index > ADX_MAX - 1 ? ADX_MAX - 1 : index];
}

// Reports the position stored by the last ctrl_adx pass, not a fresh reading. `time` may be null
// to test only whether the channel is in use.
bool get_adx_play_time(int ch, PrjTime* time) {
  AdxWork* w = use_channel(ch);
  if (!w) return false;
  if (time) cnt2time(u32(w->play_cnt), float(w->play_freq), time);
  return true;
}

int get_adx_total_frame(int ch) {
  AdxWork* w = use_channel(ch);
  if (!w) return 0;
  ADXT t = w->aixp ? AIXP_GetAdxt(w->aixp, 0) : w->adxt;
  // A status of 0 or 1 means stopped or still reading the header, when the sample count is not yet
  // known.
  if (!t || ADXT_GetStat(t) <= 1) return 0;
  int32_t cnt, rate;
  ADXT_GetTime(t, &cnt, &rate);
  if (rate <= 1) return 0;
  return sec2frm(float(ADXT_GetNumSmpl(t)) / float(rate));
}

// Works from the header data, so the voice need not be playing. Codes below ADX_MAX are refused
// because those keys belong to music.
int get_adx_voice_frame(int code) {
  auto it = adx_state.info.find(u32(code));
  if (it == adx_state.info.end() || code < ADX_MAX) return 0;
  return sec2frm(it->second.time);
}

int adx_get_stat(int ch) {
  AdxWork* w = start_channel(ch);
  if (!w || !(w->flag & ADX_FLAG_USE)) return 0;
  if (w->aixp) return AIXP_GetStat(w->aixp);
  return w->adxt ? ADXT_GetStat(w->adxt) : 0;
}

const char* adx_get_stat_str(int) { return ""; }
bool is_adx_use_thread() { return adx_state.use_thread; }
bool is_adx_available() { return adx_state.available; }

// Converts a linear level to tenths of a decibel, cut off toward zero: 0.5 gives -60 and 0.1 gives
// -200.
int calc_adx_volume(float volume) {
  if (volume <= 0.0f) return -960;
  if (volume >= 1.0f) return 0;
  return int(200.0 * std::log10(double(volume)));
}

// Packs letter, two digits, character and three digits into four bytes: "U01C031" becomes
// 0x5501431F. Only the digit positions are checked, text after the seventh character is ignored,
// and a number above 255 wraps, so 300 is stored as 44.
int get_voice_code(const char* text) {
  if (!text) return -1;
  if (std::strlen(text) < 7) return -1;
  for (int i : {1, 2, 4, 5, 6})
    if (text[i] < '0' || text[i] > '9') return -1;
  u32 n2 = u32((text[1] - '0') * 10 + (text[2] - '0'));
  u32 n3 = u32((text[4] - '0') * 100 + (text[5] - '0') * 10 + (text[6] - '0')) & 0xFF;
  return int(u32(u8(text[0])) << 24 | n2 << 16 | u32(u8(text[3])) << 8 | n3);
}

// The inverse of get_voice_code. A full name needs 8 bytes with its terminator; a smaller buffer
// gets a shortened, still terminated name and the result is 1 all the same.
int get_voice_code_str(int code, char* text, int size) {
  if (!text || size <= 0) return 0;
  u32 c = u32(code);
  std::snprintf(text, size_t(size), "%c%02d%c%03d", int(c >> 24), int((c >> 16) & 0xFF), int((c >> 8) & 0xFF),
                int(c & 0xFF));
  return 1;
}
