// 2D layout animation files: the eight layout sets, their scenes, layers and
// markers, and the key-framed curves.
//
// A loaded set keeps the file as it is (offsets from the file start); the
// loader checks every record once, and the lookups below reach records only
// through checked offsets. Record pointers handed out point into the loaded
// file and stay valid while the set is loaded.
#pragma once
#include "core/dataimage.h"
#include "core/types.h"

constexpr int AETSET_MAX = 8;

enum AET_ItemType : u8 { AET_ITEM_NONE = 0, AET_ITEM_VIDEO = 1, AET_ITEM_AUDIO = 2, AET_ITEM_COMP = 3 };

enum AET_LayerFlag : u16 {
  AET_LAYER_SHOW = 0x1,
  AET_LAYER_SHOW2 = 0x2,
  AET_LAYER_FRAME_BLEND = 0x8,
  AET_LAYER_FACE_CAMERA = 0x2000,
};

// File records, as stored.
struct AET_Fcurve {
  u32 nbKey;
  u32 keys;
};
struct AET_Scene {
  u32 name;
  float startTime;
  float endTime;
  float fps;
  u8 color[3];
  u8 pad;
  u32 width;
  u32 height;
  u32 camera;
  u32 nbComp;
  u32 comp;
  u32 nbVideo;
  u32 video;
  u32 nbAudio;
  u32 audio;
};
struct AET_Camera {
  AET_Fcurve eyeX, eyeY, eyeZ, posX, posY, posZ, dirX, dirY, dirZ, rotX, rotY, rotZ, zoom;
};
struct AET_Comp {
  u32 nbLayer;
  u32 layers;
};
struct AET_Layer {
  u32 name;
  float startTime;
  float endTime;
  float offsetTime;
  float timeScale;
  u16 flags;
  u8 quality;
  u8 itemType;
  u32 item;
  u32 parent;
  u32 nbMarker;
  u32 markers;
  u32 video;
  u32 audio;
};
typedef AET_Layer _AET_Layer;
struct AET_Marker {
  float time;
  u32 name;
};
struct AET_XferMode {
  u8 mode;
  u8 flag;
  u8 matte;
};
struct AET_LayerVideo {
  AET_XferMode xferMode;
  u8 pad;
  AET_Fcurve anchorX, anchorY, posX, posY, rotZ, scaleX, scaleY, opacity;
  u32 _3D;
};
struct AET_LayerVideo3D {
  AET_Fcurve anchorZ, posZ, dirX, dirY, dirZ, rotX, rotY, scaleZ;
};
struct AET_LayerAudio {
  AET_Fcurve volumeL, volumeR, panL, panR;
};
struct AET_Video {
  u8 color[3];
  u8 pad;
  u16 width;
  u16 height;
  float fpf;
  u32 nbSrc;
  u32 srcs;
};
struct AET_VideoSrc {
  u32 sprname;
  i32 spridx;
};
struct AET_Audio {
  u32 sndidx;
};
static_assert(sizeof(AET_Scene) == 56 && sizeof(AET_Camera) == 104 && sizeof(AET_Comp) == 8 &&
                  sizeof(AET_Layer) == 48 && sizeof(AET_Marker) == 8 && sizeof(AET_LayerVideo) == 72 &&
                  sizeof(AET_LayerVideo3D) == 64 && sizeof(AET_LayerAudio) == 32 && sizeof(AET_Video) == 20 &&
                  sizeof(AET_VideoSrc) == 8 && sizeof(AET_Audio) == 4,
              "file record sizes");

struct AETSET {
  u8* data;  // the loaded file
  size_t size;
  i32 nb_data;  // scenes
  i32 reference;
  i32 players;  // layout players that hold a scene of this set
};

// Life cycle.
void init_aetctrl();
void dest_aetctrl();
void entry_task_aetctrl();

// Sets. load/free return the paired sprite set, -1 for a set outside 0..7.
// A layout set file's checks, without loading anything (fuzzing, tools).
bool check_aetset_image(const void* data, size_t size);
int load_aetset(int setid);
int free_aetset(int setid);
int load_aet_by_sprset(int sprset);
int free_aet_by_sprset(int sprset);
int get_aetset_reference(int setid);
int get_aet_num(int setid);

// Scenes by layout id (set << 16 | scene); an id whose set is out of range or
// not loaded, or whose scene is not below the set's count, names no scene.
const AET_Scene* get_aet_scene(u32 index);
const char* get_aet_name(unsigned index);
int get_aet_width(unsigned index);
int get_aet_height(unsigned index);
const AET_Layer* get_aet_layer(unsigned index, const char* name);
const AET_Marker* get_aet_marker(unsigned index, const void* layer, const char* name);
const AET_Layer* get_aet_index_layer(int id, int index);
const AET_Layer* get_aet_index_root_layer(int id, int index);
const AET_Marker* get_aet_index_marker(int id, const char* lname, int index);
const char* get_aet_layer_name(const void* layer);
const char* get_aet_marker_name(const void* marker);

// Record access inside a loaded set (null when the record is absent).
const AET_Comp* aet_animGetRootComp(const AET_Scene* scn);
const AET_Layer* aet_compFindLayer(const AET_Comp* comp, const char* name);
int aet_countLayer(const AET_Comp* comp, int count);
int aet_countMarker(const AET_Comp* comp, int count);
const char* aet_getLayerName(const AET_Layer* layer);
const char* aet_getMarkerName(const AET_Marker* marker);
const AET_Layer* aet_layerAt(const AET_Comp* comp, u32 i);
const AET_Marker* aet_markerAt(const AET_Layer* layer, u32 i);
const AET_Comp* aet_layerComp(const AET_Layer* layer);
const AET_Video* aet_layerVideoItem(const AET_Layer* layer);
const AET_LayerVideo* aet_layerVideo(const AET_Layer* layer);
const AET_LayerVideo3D* aet_layerVideo3D(const AET_Layer* layer);
const AET_Layer* aet_layerParent(const AET_Layer* layer);
const AET_Camera* aet_sceneCamera(const AET_Scene* scn);
const AET_VideoSrc* aet_videoSrc(const AET_Video* video, u32 i);
// The loaded set holding a record, -1 when none does.
int aet_setOf(const void* record);

float AET_fcvEval(const AET_Fcurve* fcv, float reqtime);
// The same over key floats laid out as in the file (n times, then n value/slope pairs).
float AET_fcvEvalKeys(const float* keys, u32 n, float reqtime);

// Called by the layout players when they take or drop a scene of a set.
void aet_player_attach(int setid);
void aet_player_detach(int setid);
// Installed by the player module: stops every player holding a scene of the set.
void aet_set_release_hook(void (*fn)(int setid));
