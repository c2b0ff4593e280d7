/*
 * Plays sound effects through a fixed set of CRI players and passes music and voices on to the ADX
 * streams. An effect request takes a handle from the free list and waits in a queue;
 * ctrl_sound_task closes ended players, steps the streams and then starts the queued cues. When a
 * cue ends, its handles stay held while somebody has a reference and otherwise return to the free
 * list. All state sits in one SoundWork, so init_sound must run before requests can get a handle.
 */
#include "sound/sound.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "core/config.h"
#include "core/debug.h"
#include "core/file.h"
#include "core/task.h"
#include "sound/stream.h"

namespace {

SoundWork sound_work;

constexpr u32 kHeapOverhead = 16268;

float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

void cri_callback(void*, const char*) {}

// Checks the player's open flag as well as the handle's state, so callers may use h->audio without
// further tests.
bool is_playing(const SoundHandle* h) {
  return h && h->state == SE_HANDLE_PLAYING && h->audio && h->audio->open;
}

// Accepts only addresses inside the handle array whose handle is in use. This is what lets release
// and stop turn away stale or foreign pointers.
bool is_handle(const SoundWork* w, const SoundHandle* h) {
  return h >= w->handle && h < w->handle + SE_HANDLE_MAX && h->state != SE_HANDLE_FREE;
}

// Only a handle linked nowhere may return to the free list.
void free_handle(SoundWork* w, SoundHandle* h) {
  assert(h->state == SE_HANDLE_HELD);
  h->state = SE_HANDLE_FREE;
  h->audio = nullptr;
  h->next = w->handle_free;
  w->handle_free = h;
  // get_sound_handle_last must never hand out a handle that is already free.
  if (w->handle_last == h) w->handle_last = nullptr;
  --w->handle_count;
}

void build_free_list(SoundWork* w) {
  w->handle_free = nullptr;
  // Built from the top down so that handle 0 ends up first in the list. This wipes every handle,
  // references included, so nothing may still be linked to one.
  for (int i = SE_HANDLE_MAX - 1; i >= 0; --i) {
    SoundHandle& h = w->handle[i];
    std::memset(&h, 0, sizeof h);
    h.id = i;
    h.next = w->handle_free;
    w->handle_free = &h;
  }
  w->handle_last = nullptr;
  w->handle_count = 0;
}

// Releases a chain of handles: each leaves the cue; those without a holder
// return to the free list. Holders that remain see a sound that has ended.
void dealloc_sound_handle_recursive(SoundWork* w, SoundHandle* h) {
  while (h) {
    SoundHandle* next = h->next;
    h->audio = nullptr;
    h->next = nullptr;
    if (h->state == SE_HANDLE_FREE) continue;
    h->state = SE_HANDLE_HELD;
    if (h->reference <= 0) free_handle(w, h);
    h = next;
  }
}

void close_player(SoundWork* w, AudioWork* a) {
  // The player is marked closed and loses its chain before the handles are released, so it no
  // longer refers to handles that go back to the free list.
  a->open = false;
  SoundHandle* chain = a->handle;
  a->handle = nullptr;
  a->reference = 0;
  dealloc_sound_handle_recursive(w, chain);
}

const SeInfo* find_se_info(int code) {
  // The rows aren't in code order, so this scans up to the -1 row. A code without a row gives null
  // and callers fall back to their own default.
  for (const SeInfo* s = se_info_table; s->code != -1; ++s)
    if (s->code == code) return s;
  return nullptr;
}

AudioWork* open_criaudio(SoundWork* w) {
  if (!w->cri_heap) return nullptr;
  for (int i = 0; i < SE_AUDIO_NORMAL; ++i)
    if (!w->audio[i].open && w->audio[i].auply) return &w->audio[i];
  // The players from SE_AUDIO_NORMAL up are a reserve for forced sounds, so ordinary effects can't
  // use up every player. The flag is raised only around this call.
  if (w->flag & SOUND_FLAG_FORCE)
    for (int i = SE_AUDIO_NORMAL; i < SE_AUDIO_MAX; ++i)
      if (!w->audio[i].open && w->audio[i].auply) return &w->audio[i];
  return nullptr;
}

void play_criaudio(SoundWork* w, AudioWork* a, int code, float volume, const float* levels) {
  float v = clamp01(volume * w->default_volume);
  // Only the first four outputs are used, at full level when no levels are given.
  for (int i = 0; i < 8; ++i) a->dry[i] = i < 4 ? (levels ? levels[i] : 1.0f) : 0.0f;
  criAuPly_SetDrySendLevel(a->auply, a->dry);
  // The upper 16 bits of a code choose the cue sheet and the lower 16 the cue: 0x100A7 is cue 167
  // on sheet 1. A sheet number out of range gives a null sheet.
  int slot = (code >> 16) & 0xFFFF;
  CriAuCueSheet sheet = slot < SE_CUESHEET_MAX ? w->cuesheet[slot].cuesheet : nullptr;
  criAuPly_PlayCue(a->auply, sheet, code & 0xFFFF);
  criAuPly_SetVolume(a->auply, v);
  a->open = true;
  a->stop = false;
  a->force = false;
  a->stat = criAuPly_GetStatus(a->auply);
  a->volume = v;
  a->code = code;
  // -1 means no limit; continue_sound sets a real one. The player may still carry a limit from its
  // previous cue, so it is reset here.
  a->playlimit = -1;
  ++w->audio_count;
}

void ctrl_criaudio(SoundWork* w) {
  for (AudioWork& a : w->audio) {
    if (!a.auply) continue;
    a.stat = criAuPly_GetStatus(a.auply);
    // Catches cues that ended by themselves as well as those stopped by their play limit on an
    // earlier pass.
    if (a.open && (a.stat == CRIAUPLY_STATUS_STOP || a.stat == CRIAUPLY_STATUS_PLAYEND)) close_player(w, &a);
    if (!a.open) continue;
    // Going quiet only mutes; the cue plays on and a.volume keeps its level. That is how the end
    // of quiet restores it. Forced cues stay audible.
    if ((w->flag & SOUND_FLAG_QUIET_STA) && !a.force) criAuPly_SetVolume(a.auply, 0.0f);
    if (w->flag & SOUND_FLAG_QUIET_END) criAuPly_SetVolume(a.auply, a.volume);
    // Counts passes down and stops at 1: a limit of 3 goes to 2, then 1, and the third pass stops
    // the cue. The count then becomes 0, which no longer triggers anything.
    if (a.playlimit > 0) {
      if (a.playlimit == 1) {
        criAuPly_Stop(a.auply);
        a.stop = true;
      }
      --a.playlimit;
    }
  }
  // Both are one-time orders. SOUND_FLAG_QUIET itself stays and mutes cues that start later.
  w->flag &= ~(SOUND_FLAG_QUIET_STA | SOUND_FLAG_QUIET_END);
}

void ctrl_sound_request(SoundWork* w) {
  for (int i = 0; i < w->se_req_count; ++i) {
    SeReqBuf& r = w->se_req_buf[i];
    AudioWork* a = nullptr;
    // The head is the handle added last, so a merged request plays with the newest request's
    // levels and attributes.
    SoundHandle* head = r.handle;
    if (!r.cancel) {
      if (head && (head->attr & SE_ATTR_FORCE)) w->flag |= SOUND_FLAG_FORCE;
      a = open_criaudio(w);
      w->flag &= ~SOUND_FLAG_FORCE;
    }
    if (a) {
      play_criaudio(w, a, r.code, r.volume, head ? head->level : nullptr);
      a->reference = 1;
      a->handle = head;
      // Every handle of a merged request follows the one cue.
      for (SoundHandle* h = head; h; h = h->next) {
        h->state = SE_HANDLE_PLAYING;
        h->audio = a;
      }
      // Must follow play_criaudio, which clears force, and come before the quiet test below, which
      // spares forced cues.
      if (head && (head->attr & SE_ATTR_FORCE)) a->force = true;
      if (!a->force && (w->flag & SOUND_FLAG_QUIET)) criAuPly_SetVolume(a->auply, 0.0f);
    } else {
      // Reached by cancelled requests and by those that found no free player. The request is
      // dropped, not tried again, and its holders see an ended sound.
      dealloc_sound_handle_recursive(w, head);
    }
    r.handle = nullptr;
  }
  w->se_req_count = 0;
}

}  // namespace

// File, sheet number and bytes set aside in the sound heap. The number is also the upper half of a
// sound code and the slot in SoundWork::cuesheet.
const CueSheetInfo cuesheet_table[2] = {
    {"KZR_SE.csb", 1, 50331648u},
    {"KZR_ICS.csb", 0, 8388608u},
};

// Builds a row for sheet 1, with the front and rear levels.
#define SE(i, f, r) \
  { 0x10000 | (i), f, r, 0 }
const SeInfo se_info_table[SE_INFO_ROWS + 1] = {
    SE(26, 1.0f, 0.5f),   SE(117, 1.0f, 0.5f),  SE(115, 1.0f, 0.5f),  SE(242, 0.9f, 0.4f),
    SE(112, 0.8f, 1.0f),  SE(266, 0.8f, 1.0f),  SE(268, 0.8f, 0.8f),  SE(12, 0.8f, 0.5f),
    SE(134, 0.8f, 0.5f),  SE(133, 0.8f, 0.5f),  SE(269, 0.8f, 0.5f),  SE(241, 0.8f, 0.5f),
    SE(230, 0.8f, 0.5f),  SE(137, 0.8f, 0.5f),  SE(139, 0.8f, 0.5f),  SE(138, 0.8f, 0.5f),
    SE(140, 0.8f, 0.5f),  SE(17, 0.8f, 0.5f),   SE(267, 0.8f, 0.5f),  SE(233, 0.8f, 0.5f),
    SE(145, 0.8f, 0.5f),  SE(143, 0.8f, 0.5f),  SE(22, 0.8f, 0.4f),   SE(25, 0.8f, 0.4f),
    SE(3, 0.8f, 0.4f),    SE(15, 0.8f, 0.4f),   SE(234, 0.8f, 0.4f),  SE(146, 0.7f, 0.4f),
    SE(159, 0.7f, 0.4f),  SE(35, 0.7f, 0.4f),   SE(9, 0.7f, 0.4f),    SE(274, 0.7f, 0.4f),
    SE(275, 0.7f, 0.4f),  SE(264, 0.7f, 0.4f),  SE(270, 0.7f, 0.4f),  SE(51, 0.6f, 0.4f),
    SE(10, 0.6f, 0.15f),  SE(195, 0.6f, 0.15f), SE(196, 0.6f, 0.15f), SE(90, 0.5f, 1.0f),
    SE(203, 0.5f, 1.0f),  SE(120, 0.5f, 1.0f),  SE(119, 0.5f, 1.0f),  SE(152, 0.5f, 1.0f),
    SE(23, 0.5f, 1.0f),   SE(228, 0.5f, 1.0f),  SE(184, 0.5f, 0.9f),  SE(37, 0.5f, 0.8f),
    SE(71, 0.5f, 0.8f),   SE(65, 0.5f, 0.8f),   SE(75, 0.5f, 0.8f),   SE(66, 0.5f, 0.8f),
    SE(151, 0.5f, 0.8f),  SE(121, 0.5f, 0.8f),  SE(147, 0.5f, 0.8f),  SE(160, 0.5f, 0.8f),
    SE(155, 0.5f, 0.8f),  SE(62, 0.5f, 0.8f),   SE(61, 0.5f, 0.8f),   SE(124, 0.5f, 0.8f),
    SE(243, 0.5f, 0.8f),  SE(113, 0.5f, 0.7f),  SE(68, 0.5f, 0.7f),   SE(69, 0.5f, 0.7f),
    SE(74, 0.5f, 0.7f),   SE(64, 0.5f, 0.7f),   SE(72, 0.5f, 0.7f),   SE(67, 0.5f, 0.7f),
    SE(239, 0.5f, 0.7f),  SE(73, 0.5f, 0.7f),   SE(109, 0.5f, 0.7f),  SE(107, 0.5f, 0.7f),
    SE(108, 0.5f, 0.7f),  SE(237, 0.5f, 0.65f), SE(173, 0.5f, 0.6f),  SE(106, 0.5f, 0.6f),
    SE(104, 0.5f, 0.6f),  SE(5, 0.5f, 0.6f),    SE(34, 0.5f, 0.6f),   SE(238, 0.5f, 0.6f),
    SE(229, 0.5f, 0.6f),  SE(273, 0.5f, 0.6f),  SE(272, 0.5f, 0.6f),  SE(265, 0.5f, 0.6f),
    SE(211, 0.5f, 0.6f),  SE(208, 0.5f, 0.5f),  SE(8, 0.5f, 0.5f),    SE(132, 0.5f, 0.5f),
    SE(156, 0.5f, 0.5f),  SE(157, 0.5f, 0.5f),  SE(235, 0.5f, 0.5f),  SE(31, 0.5f, 0.5f),
    SE(150, 0.5f, 0.5f),  SE(167, 0.5f, 0.5f),  SE(105, 0.5f, 0.4f),  SE(80, 0.5f, 0.4f),
    SE(56, 0.5f, 0.4f),   SE(127, 0.5f, 0.4f),  SE(128, 0.5f, 0.4f),  SE(205, 0.5f, 0.35f),
    SE(14, 0.5f, 0.35f),  SE(194, 0.5f, 0.35f), SE(103, 0.5f, 0.3f),  SE(91, 0.5f, 0.3f),
    SE(98, 0.5f, 0.3f),   SE(198, 0.5f, 0.3f),  SE(96, 0.5f, 0.3f),   SE(93, 0.5f, 0.3f),
    SE(59, 0.5f, 0.3f),   SE(41, 0.5f, 0.3f),   SE(171, 0.5f, 0.3f),  SE(182, 0.5f, 0.3f),
    SE(271, 0.5f, 0.3f),  SE(114, 0.5f, 0.2f),  SE(63, 0.5f, 0.2f),   SE(20, 0.5f, 0.15f),
    SE(55, 0.5f, 0.15f),  SE(212, 0.5f, 0.15f), SE(76, 0.5f, 0.1f),   SE(129, 0.5f, 0.1f),
    SE(232, 0.45f, 0.3f), SE(263, 0.4f, 0.5f),  SE(2, 0.4f, 0.5f),    SE(0, 0.4f, 0.5f),
    SE(21, 0.4f, 0.5f),   SE(158, 0.4f, 0.4f),  SE(122, 0.4f, 0.4f),  SE(277, 0.4f, 0.4f),
    SE(27, 0.4f, 0.4f),   SE(92, 0.4f, 0.4f),   SE(262, 0.4f, 0.4f),  SE(6, 0.4f, 0.4f),
    SE(131, 0.4f, 0.4f),  SE(259, 0.4f, 0.3f),  SE(260, 0.4f, 0.3f),  SE(189, 0.4f, 0.2f),
    SE(279, 0.3f, 0.4f),  SE(172, 0.3f, 0.3f),  SE(102, 0.3f, 0.2f),  SE(38, 0.3f, 0.2f),
    SE(4, 0.3f, 0.2f),    SE(261, 0.3f, 0.2f),  SE(101, 0.3f, 0.2f),  SE(1, 0.3f, 0.2f),
    {-1, 1.0f, 1.0f, -1},
};
#undef SE

SoundWork* get_sound_work() { return &sound_work; }

int load_cuesheet_internal(SoundWork* w, int no) {
  const CueSheetInfo* info = nullptr;
  for (const CueSheetInfo& c : cuesheet_table)
    if (c.no == no) info = &c;
  if (!info || no < 0 || no >= SE_CUESHEET_MAX) return 0;
  CueSheetWork& cs = w->cuesheet[no];
  cs.cuesheet = criAuCueSheet_Create();
  cs.used = true;
  char path[160];
  std::snprintf(path, sizeof path, "rom/%s", info->name);
  void* image = read_file(path);
  if (image) {
    criAuCueSheet_StartLoadMemory(cs.cuesheet, image, get_last_file_size());
    free_file(image);
  }
  return 1;
}

void init_sound() {
  SoundWork* w = &sound_work;
  // Started again over a running module: its heap, players, sheets and
  // streams go first rather than being lost under the cleared work.
  if (w->heap_ptr || w->cri_heap || w->database) dest_sound();
  // Clears everything, so values that aren't zero by default, including the -1 for "no channel",
  // have to be set after it.
  std::memset(w, 0, sizeof *w);
  w->default_volume = 1.0f;
  w->mix_front = 0.5f;
  w->mix_rear = 0.8f;
  w->adx_volume = w->adx_volume_default = 1.0f;
  w->adx_channel = w->adx_channel_overlap = -1;
  for (int i = 0; i < SE_AUDIO_MAX; ++i) w->audio[i].id = i;
  build_free_list(w);
  // The heap holds both sheets and the library's overhead: 50331648 + 8388608 + 16268 = 58736524
  // bytes.
  size_t size = size_t(kHeapOverhead) + cuesheet_table[0].size + cuesheet_table[1].size;
  w->heap_ptr = std::malloc(size);
  if (w->heap_ptr) {
    criHeap_Initialize();
    w->cri_heap = criHeap_Create(w->heap_ptr, size);
  }
  // Without the heap no sheets or players are made and open_criaudio refuses every effect; the
  // streams are still set up below.
  if (w->cri_heap) {
    CriAuInitializeParameter prm;
    criAu_SetupInitializeParameter_TOLVARDEN(&prm, 0, 0, w->cri_heap, 1);
    criAu_Initialize(&prm);
    criAu_SetErrorCallback(cri_callback, nullptr);
    criAu_SetWarningCallback(cri_callback, nullptr);
    load_cuesheet_internal(w, 1);
    load_cuesheet_internal(w, 0);
    for (AudioWork& a : w->audio) a.auply = criAuPly_Create();
  }
  w->database = prj_init_database("rom/snddb.bin");
  init_adx();
}

void dest_sound() {
  SoundWork* w = &sound_work;
  // Teardown runs opposite to init_sound: streams, players, sheets, the library, its heap and last
  // the memory under that heap. Each stage still uses the ones after it.
  dest_adx();
  for (AudioWork& a : w->audio) {
    if (a.auply) criAuPly_Destroy(a.auply);
    a.auply = nullptr;
    a.open = false;
  }
  for (int no : {1, 0}) {
    if (w->cuesheet[no].used && w->cuesheet[no].cuesheet) criAuCueSheet_Destroy(w->cuesheet[no].cuesheet);
    w->cuesheet[no] = CueSheetWork{};
  }
  if (w->cri_heap) {
    criAu_Finalize();
    criHeap_Destroy(w->cri_heap);
  }
  w->cri_heap = nullptr;
  std::free(w->heap_ptr);
  w->heap_ptr = nullptr;
  if (w->database) prj_dest_database(w->database);
  w->database = nullptr;
  w->se_req_count = 0;
  build_free_list(w);
}

// The module lives from init_sound to dest_sound, not with the task, so these hooks have nothing
// to do.
void init_sound_task(void*) {}
void dest_sound_task(void*) {}
void disp_sound_task(void*) { disp_adx(); }

void ctrl_sound_task(void*) {
  SoundWork* w = &sound_work;
  // Enabling and permitting take effect here, not in their setters, so requests made before this
  // pass are still refused. Disabling and prohibiting work at once.
  if (w->flag & SOUND_FLAG_ENABLE) w->flag &= ~SOUND_FLAG_DISABLE;
  if (w->flag & SOUND_FLAG_PERMITTED) w->flag &= ~SOUND_FLAG_PROHIBITED;
  w->flag &= ~(SOUND_FLAG_ENABLE | SOUND_FLAG_PERMITTED);
  // Ended players are closed first so that requests queued in this frame can use them at once.
  // ExecuteMain comes last and sees the frame's stops and starts together.
  ctrl_criaudio(w);
  ctrl_adx();
  ctrl_sound_request(w);
  criAu_ExecuteMain();
}

void entry_task_sound() {
  THD t = open_task(TID_SOUND, 0, TASK_PRIO_14);
  if (!t) return;
  set_task_func(t, init_sound_task, ctrl_sound_task, dest_sound_task, disp_sound_task);
  ignore_task_pause(t, true);
}

bool set_sound_disable() {
  bool old = sound_work.flag & SOUND_FLAG_DISABLE;
  sound_work.flag |= SOUND_FLAG_DISABLE;
  return old;
}

bool set_sound_enable() {
  bool old = sound_work.flag & SOUND_FLAG_DISABLE;
  sound_work.flag |= SOUND_FLAG_ENABLE;
  return old;
}

bool set_sound_prohibit(bool on) {
  bool old = sound_work.flag & SOUND_FLAG_PROHIBITED;
  if (on)
    sound_work.flag |= SOUND_FLAG_PROHIBITED;
  else
    sound_work.flag |= SOUND_FLAG_PERMITTED;
  return old;
}

// STA and END tell the next pass to mute or restore the open players. Each call clears the
// opposite order, so only the last one counts. The previous state is returned so a caller can put
// it back.
bool set_sound_quiet(bool on) {
  bool old = sound_work.flag & SOUND_FLAG_QUIET;
  if (on) {
    sound_work.flag |= SOUND_FLAG_QUIET | SOUND_FLAG_QUIET_STA;
    sound_work.flag &= ~SOUND_FLAG_QUIET_END;
  } else {
    sound_work.flag &= ~(SOUND_FLAG_QUIET | SOUND_FLAG_QUIET_STA);
    sound_work.flag |= SOUND_FLAG_QUIET_END;
  }
  return old;
}

// Queues a sound and returns its handle with no reference added. Null means refused: sound
// disabled or prohibited, code -1, a full queue with nothing to merge into, or no free handle.
SoundHandle* request_sound_internal(SoundWork* w, int code, float volume, u32 attr) {
  if (w->flag & SOUND_FLAG_DISABLE) return nullptr;
  if ((w->flag & SOUND_FLAG_PROHIBITED) || code == -1) return nullptr;
  SeReqBuf* merge = nullptr;
  // The same code asked for several times in one frame becomes one cue. Any queued request with
  // that code will do, including one made through request_sound_handle.
  if (attr & SE_ATTR_MERGE) {
    for (int i = 0; i < w->se_req_count && !merge; ++i)
      if (w->se_req_buf[i].code == code && !w->se_req_buf[i].cancel) merge = &w->se_req_buf[i];
    if (merge) merge->volume = volume;
  }
  // A merge needs no new queue entry, so it still succeeds when the queue is full.
  if (!(w->se_req_count < SE_REQ_MAX || merge)) return nullptr;
  SoundHandle* h = w->handle_free;
  if (!h) return nullptr;
  w->handle_free = h->next;
  ++w->handle_count;
  // The memset would wipe the handle's id, which is fixed by its place in the array.
  int id = h->id;
  std::memset(h, 0, sizeof *h);
  h->id = id;
  h->attr = attr;
  h->code = code;
  h->volume = volume;
  h->state = SE_HANDLE_QUEUED;
  // Autoscene sounds use a fixed balance of 1.0 front and 0.5 rear instead of the table.
  if (attr & SE_ATTR_AUTOSCENE) {
    h->level[0] = h->level[1] = 1.0f;
    h->level[2] = h->level[3] = 0.5f;
  } else {
    const SeInfo* s = find_se_info(code);
    h->level[0] = h->level[1] = s ? s->front : 1.0f;
    h->level[2] = h->level[3] = s ? s->rear : 1.0f;
  }
  // Without four speakers everything goes to the front pair. A row of 0.5 front and 0.6 rear gives
  // 0.5 x 0.5 + 0.6 x 0.8 = 0.73 with the default mix.
  if (!is_config_audio_4ch()) {
    float f = clamp01((h->level[0] + h->level[1]) / 2 * w->mix_front +
                      (h->level[2] + h->level[3]) / 2 * w->mix_rear);
    h->level[0] = h->level[1] = f;
    h->level[2] = h->level[3] = 0.0f;
  }
  if (merge) {
    h->next = merge->handle;
    merge->handle = h;
  } else {
    SeReqBuf& r = w->se_req_buf[w->se_req_count++];
    r.code = code;
    r.volume = volume;
    r.diplo = 0;
    r.cancel = false;
    r.handle = h;
  }
  w->handle_last = h;
  return h;
}

bool request_sound(int code) {
  // Nobody holds this handle, so it returns to the free list by itself when the cue ends.
  return request_sound_internal(&sound_work, code, 1.0f, SE_ATTR_MERGE) != nullptr;
}
bool request_sound(int code, float volume) {
  return request_sound_internal(&sound_work, code, volume, SE_ATTR_MERGE) != nullptr;
}

SEHD request_sound_handle(int code) { return request_sound_handle(code, 1.0f); }
SEHD request_sound_handle(int code, float volume) {
  SoundHandle* h = request_sound_internal(&sound_work, code, volume, 0);
  // This reference belongs to the caller, who must give it back with release_sound_handle or
  // stop_sound; until then the handle can't be reused.
  if (h) ++h->reference;
  return h;
}

int request_sound_force(int code) {
  // Lifts the prohibition for this one request and restores it afterwards. A full
  // SOUND_FLAG_DISABLE still refuses the sound.
  u32 prohibited = sound_work.flag & SOUND_FLAG_PROHIBITED;
  sound_work.flag &= ~SOUND_FLAG_PROHIBITED;
  SoundHandle* h = request_sound_internal(&sound_work, code, 1.0f, SE_ATTR_FORCE);
  sound_work.flag |= prohibited;
  return h ? 1 : 0;
}

bool request_sound_autoscene(int code) {
  return request_sound_internal(&sound_work, code, 1.0f, SE_ATTR_MERGE | SE_ATTR_AUTOSCENE) != nullptr;
}

SEHD get_sound_handle_last() {
  SoundHandle* h = sound_work.handle_last;
  // Adds a reference for the caller, who has to release it like one from request_sound_handle.
  if (h) ++h->reference;
  return h;
}

int release_sound_handle(SEHD h) {
  if (!h) return 0;
  // Only a handle in use with a holder can be released; anything else would
  // corrupt the free list. A linked handle is freed by the task later.
  if (!is_handle(&sound_work, h) || h->reference <= 0) return 0;
  --h->reference;
  if (h->reference == 0 && h->state == SE_HANDLE_HELD) free_handle(&sound_work, h);
  return 1;
}

int stop_sound(SEHD& h) {
  if (!h) return 0;
  SoundWork* w = &sound_work;
  SoundHandle* s = h;
  // The caller's variable is cleared first, even when the handle turns out to be stale, so it
  // can't be used twice.
  h = nullptr;
  if (!is_handle(w, s)) return 1;
  // A playing cue stops for every handle merged into it. close_player then leaves the other
  // holders with an ended sound.
  if (s->state == SE_HANDLE_PLAYING && s->audio) {
    AudioWork* a = s->audio;
    criAuPly_Stop(a->auply);
    a->stop = true;
    if (a->open) close_player(w, a);
  } else if (s->state == SE_HANDLE_QUEUED) {
    // Withdraw the handle from its queued request.
    for (int i = 0; i < w->se_req_count; ++i) {
      SeReqBuf& r = w->se_req_buf[i];
      SoundHandle** link = &r.handle;
      while (*link && *link != s) link = &(*link)->next;
      if (!*link) continue;
      *link = s->next;
      s->next = nullptr;
      if (!r.handle) {
        r.cancel = true;
      } else {
        // The remaining requests set the level: handles at 0.4 and 0.7 leave the request at 0.7.
        float v = 0.0f;
        for (SoundHandle* o = r.handle; o; o = o->next) v = std::max(v, o->volume);
        r.volume = v;
      }
      break;
    }
    // Now unlinked, the handle is put in the state free_handle requires.
    s->state = SE_HANDLE_HELD;
  }
  // Only the caller's reference goes; other holders keep the handle until
  // they release it.
  if (s->state == SE_HANDLE_HELD) {
    if (s->reference > 0) --s->reference;
    if (s->reference == 0) free_handle(w, s);
  }
  return 1;
}

int stop_sound(int code) {
  SoundWork* w = &sound_work;
  int n = 0;
  for (AudioWork& a : w->audio) {
    if (!a.open || a.code != code) continue;
    criAuPly_Stop(a.auply);
    a.stop = true;
    close_player(w, &a);
    ++n;
  }
  // Queued requests are only marked here; the next pass drops them and releases their handles.
  // They aren't in the returned count, which covers cues that were playing.
  for (int i = 0; i < w->se_req_count; ++i)
    if (w->se_req_buf[i].code == code) w->se_req_buf[i].cancel = true;
  return n;
}

// Lets the cue play for that many more passes. A caller that repeats this each frame keeps it
// going, and it ends by itself once the calls stop. A queued handle isn't playing yet and gives 0.
int continue_sound(SEHD h, int frame) {
  if (!is_playing(h)) return 0;
  h->audio->playlimit = frame;
  return 1;
}

int set_sound_volume(SEHD h, float volume) {
  if (!is_playing(h)) return 0;
  AudioWork* a = h->audio;
  // Stored even while muted, so the end of quiet brings back the new level and not the old one.
  a->volume = clamp01(volume * sound_work.default_volume);
  if (!((sound_work.flag & SOUND_FLAG_QUIET) && !a->force)) criAuPly_SetVolume(a->auply, a->volume);
  return 1;
}

int set_sound_ics(SEHD h, int value) {
  if (!is_playing(h)) return 0;
  criAuPly_SetControlIcs(h->audio->auply, std::min(value, int(CRIAU_ICS_MAX)));
  return 1;
}

int set_sound_dry_send_level(SEHD h, float fl, float fr, float rl, float rr) {
  if (!h) return 0;
  // Also kept while the sound isn't playing: a queued request starts with the levels of its head
  // handle. The result is still 0 then, since no player was changed.
  h->level[0] = fl;
  h->level[1] = fr;
  h->level[2] = rl;
  h->level[3] = rr;
  if (!is_playing(h)) return 0;
  float* d = h->audio->dry;
  d[0] = fl;
  d[1] = fr;
  d[2] = rl;
  d[3] = rr;
  d[4] = d[5] = d[6] = d[7] = 0.0f;
  criAuPly_SetDrySendLevel(h->audio->auply, d);
  return 1;
}

int set_sound_3d_panpot(SEHD h, float lr, float fb) {
  if (!is_playing(h)) return 0;
  float* d = h->audio->dry;
  criAu_Calculate3DPanpot(lr, fb, d);
  // Whatever the calculation left in the upper four outputs is cleared; effects use only the first
  // four. The handle's own levels stay as they were.
  d[4] = d[5] = d[6] = d[7] = 0.0f;
  criAuPly_SetDrySendLevel(h->audio->auply, d);
  return 1;
}

int get_sound_requested(SEHD h) { return is_playing(h) ? h->code : -1; }

void stop_all_criaudio(SoundWork* w, int mode) {
  for (AudioWork& a : w->audio) {
    if (!a.open) continue;
    // Mode 0 spares forced cues; any other mode stops them as well.
    if (mode == 0 && a.force) {
      // The forced cue plays on without its holders; handles nobody holds
      // go back to the free list.
      SoundHandle* chain = a.handle;
      a.handle = nullptr;
      dealloc_sound_handle_recursive(w, chain);
    } else {
      criAuPly_Stop(a.auply);
      a.stop = true;
      close_player(w, &a);
    }
  }
}

void stop_se_sound(int mode) { stop_all_criaudio(&sound_work, mode); }

void stop_all_sound(int mode) {
  stop_all_criaudio(&sound_work, mode);
  if (sound_work.adx_channel >= 0) quit_adx(sound_work.adx_channel);
  sound_work.adx_channel = -1;
  // Also ends streams this module no longer tracks, such as a track still fading out after a
  // change.
  quit_adx_all();
}

int clear_all_sound(int mode) {
  SoundWork* w = &sound_work;
  stop_all_sound(mode);
  // Nothing may keep pointing at the rebuilt handles.
  for (AudioWork& a : w->audio) a.handle = nullptr;
  w->se_req_count = 0;
  // Wipes all handles whatever their references, so callers must drop every SEHD they got before
  // this call.
  build_free_list(w);
  // Cues that played on, such as forced ones in mode 0, get their level back on the next pass.
  w->flag |= SOUND_FLAG_QUIET_END;
  w->flag &= ~(SOUND_FLAG_QUIET | SOUND_FLAG_QUIET_STA);
  return SE_HANDLE_MAX;
}

int get_sound_code(const char* name) {
  if (!sound_work.database || !name) return -1;
  return prj_get_db_value_from_name(sound_work.database, name, -1);
}

const char* get_sound_code_name(int code) {
  if (!sound_work.database) return nullptr;
  return prj_get_db_name_from_value(sound_work.database, code);
}

bool get_se_balance(int code, float* front, float* rear) {
  const SeInfo* s = find_se_info(code);
  if (!s) return false;
  if (front) *front = s->front;
  if (rear) *rear = s->rear;
  return true;
}

int set_se_balance(int, float, float) { return 0; }

// Either pointer may be null when only one value is wanted.
int get_audio_mix_param(float* front, float* rear) {
  if (front) *front = sound_work.mix_front;
  if (rear) *rear = sound_work.mix_rear;
  return 1;
}

int set_audio_mix_param(float* front, float* rear) {
  // A null pointer leaves its value alone. Handle levels are worked out when a sound is requested,
  // so a change affects later requests, not cues already queued or playing.
  if (front) sound_work.mix_front = *front;
  if (rear) sound_work.mix_rear = *rear;
  return 1;
}

float calc_audio_mix_level(float front, float rear) {
  return clamp01(front * sound_work.mix_front + rear * sound_work.mix_rear);
}

int get_sound_voice_num() { return criAu_GetNumPlayingVoice_TOLVARDEN(); }

namespace {
bool music_refused() {
  // The debug switch silences streams only; request_sound_voice tests just the two sound flags.
  return get_debug_flag(DBGF_BGMOFF) != 0 || (sound_work.flag & (SOUND_FLAG_DISABLE | SOUND_FLAG_PROHIBITED));
}
}  // namespace

int request_sound_voice(int code) {
  if ((sound_work.flag & (SOUND_FLAG_DISABLE | SOUND_FLAG_PROHIBITED)) || code == -1) return 0;
  play_adx_voice(-1, code);
  return 1;
}

int get_sound_voice_length(int code) { return get_adx_voice_frame(code); }
int stop_voice_sound() { return quit_adx_voice(); }

bool request_stream_oneshot(int req) {
  if (music_refused()) return false;
  return play_adx_oneshot(-1, req) >= 0;
}

int play_music_stream(int req) {
  if (music_refused()) return 0;
  int ch = play_adx_bgm(sound_work.adx_channel, req);
  sound_work.adx_channel = ch;
  // The level is the base volume times the current one, so a new track starts at the volume last
  // set.
  if (ch >= 0) set_adx_volume(ch, sound_work.adx_volume_default * sound_work.adx_volume);
  return 1;
}

int continue_music_stream(int req) {
  if (music_refused()) return 0;
  // The track already playing is left alone instead of starting over, so this can be called
  // repeatedly.
  if (sound_work.adx_channel >= 0 && get_adx_id(sound_work.adx_channel) == req) return 1;
  return play_music_stream(req);
}

void stop_music_stream(int span) {
  int ch = sound_work.adx_channel;
  if (ch < 0) return;
  if (span <= 0)
    quit_adx(ch);
  else
    set_adx_fade(ch, span, 0, 6);
  // The channel is forgotten even while it fades, so later volume or pause calls don't touch the
  // outgoing track.
  sound_work.adx_channel = -1;
}

void pause_music_stream(int on) {
  if (sound_work.adx_channel >= 0) pause_adx(sound_work.adx_channel, on);
}

void change_music_stream(int req, int span1, int delay1, int span2, int delay2) {
  // The old track fades before the refusal test, so it ends even when the new one isn't allowed. A
  // req of -1 is therefore a plain fade-out.
  if (sound_work.adx_channel >= 0) set_adx_fade(sound_work.adx_channel, span1, delay1, 6);
  sound_work.adx_channel = -1;
  if (music_refused() || req == -1) return;
  // Asks for a channel of its own with -1, because the old one may still be fading. That lets the
  // two tracks overlap.
  int ch = play_adx_bgm(-1, req);
  if (ch < 0) return;
  sound_work.adx_channel = ch;
  set_adx_volume(ch, sound_work.adx_volume_default * sound_work.adx_volume);
  set_adx_fade(ch, span2, delay2, 1);
}

void overlap_music_stream(int, int, int, int) {}

void set_music_stream_volume(float volume) {
  // Kept even with no music playing, so the next track starts at this level.
  sound_work.adx_volume = clamp01(volume);
  if (sound_work.adx_channel >= 0)
    set_adx_volume(sound_work.adx_channel, sound_work.adx_volume * sound_work.adx_volume_default);
}

int get_music_stream_id() { return sound_work.adx_channel >= 0 ? get_adx_id(sound_work.adx_channel) : -1; }
