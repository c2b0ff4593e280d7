// Stand-in for the cue-sheet audio kit: a heap over a caller's block, cue
// sheets loaded from ".csb" images into that heap, and cue players mixed by
// the sound output of audio.h.
//
// Player status: 0 stopped, 1 preparing, 2 playing, 3 play end, 4 error. A
// cue the sheet does not hold (an empty or unloaded sheet) ends at once
// (status 3) and plays nothing. Volumes and send levels are linear 0..1.
// Every call is made from the main thread.
#pragma once
#include <cstddef>
#include <cstdint>

struct CriHeapObj;
struct CriAuCueSheetObj;
struct CriAuPlayerObj;
typedef CriHeapObj* CriHeap;
typedef CriAuCueSheetObj* CriAuCueSheet;
typedef CriAuPlayerObj* CriAuPlayer;

enum : int32_t {
  CRIAUPLY_STATUS_STOP = 0,
  CRIAUPLY_STATUS_PREP = 1,
  CRIAUPLY_STATUS_PLAYING = 2,
  CRIAUPLY_STATUS_PLAYEND = 3,
  CRIAUPLY_STATUS_ERROR = 4,
};
enum : int32_t { CRIAU_DRY_SEND_CHANNELS = 8, CRIAU_ICS_MAX = 1000 };

typedef void (*CriAuCbFunc)(void* obj, const char* msg);

struct CriAuInitializeParameter {
  int32_t num_voices;
  int32_t voice_buffer_size;
  CriHeap heap;
  int32_t reset;
};

// Heap.
void criHeap_Initialize();
// A heap whose bookkeeping and blocks lie in [block, block + size); null
// when the block is too small.
CriHeap criHeap_Create(void* block, size_t size);
void criHeap_Destroy(CriHeap heap);
// 16-byte aligned; null when nothing fits.
void* criHeap_Alloc(CriHeap heap, size_t size);
void criHeap_Free(CriHeap heap, void* p);
// Bytes of the largest free block (tests).
size_t criHeap_GetFreeSize(CriHeap heap);

// Kit.
void criAu_SetupInitializeParameter_TOLVARDEN(CriAuInitializeParameter* prm, int32_t num_voices,
                                              int32_t voice_buffer_size, CriHeap heap, int32_t reset);
bool criAu_Initialize(const CriAuInitializeParameter* prm);
void criAu_Finalize();
void criAu_SetErrorCallback(CriAuCbFunc fn, void* obj);
void criAu_SetWarningCallback(CriAuCbFunc fn, void* obj);
void criAu_ExecuteMain();
int32_t criAu_GetNumPlayingVoice_TOLVARDEN();
// Send levels (front left, front right, rear left, rear right) for a
// position: lr -1 left .. 1 right, fb -1 front .. 1 rear; equal power.
void criAu_Calculate3DPanpot(float lr, float fb, float out[4]);

// Cue sheets.
CriAuCueSheet criAuCueSheet_Create();
// Copies and checks the image (it may be freed on return); false when it is
// not a cue sheet or the heap cannot hold it (the sheet stays empty).
bool criAuCueSheet_StartLoadMemory(CriAuCueSheet sheet, const void* image, size_t size);
int32_t criAuCueSheet_GetNumCues(CriAuCueSheet sheet);
void criAuCueSheet_Destroy(CriAuCueSheet sheet);

// Players.
CriAuPlayer criAuPly_Create();
void criAuPly_Destroy(CriAuPlayer player);
void criAuPly_PlayCue(CriAuPlayer player, CriAuCueSheet sheet, int32_t cue);
void criAuPly_Stop(CriAuPlayer player);
void criAuPly_SetVolume(CriAuPlayer player, float volume);
void criAuPly_SetDrySendLevel(CriAuPlayer player, const float levels[CRIAU_DRY_SEND_CHANNELS]);
// 0..1000; a cue with an interactive range moves its pitch and volume with it.
void criAuPly_SetControlIcs(CriAuPlayer player, int32_t value);
int32_t criAuPly_GetStatus(CriAuPlayer player);
