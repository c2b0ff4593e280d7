// 2D layout animation player: AetHandle plays one scene of a loaded layout set
// between markers and queues its layers as sprites each frame.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "render/aetctrl.h"
#include "render/sprite.h"

// Player flags.
enum : u32 {
  AETW_FLAG_ACTIVE = 0x1,
  AETW_FLAG_REACHED = 0x2,
  AETW_FLAG_FINISHED = 0x4,
  AETW_FLAG_LOOP = 0x10000,
  AETW_FLAG_BACKWARDS = 0x20000,
  AETW_FLAG_STOPPED = 0x100000,
  AETW_FLAG_EDGELINE = 0x400000,
  AETW_FLAG_MIRROR_H = 0x1000000,
  AETW_FLAG_MIRROR_V = 0x2000000,
  AETW_FLAG_PIVOT_CENTER = 0x4000000,
  AETW_FLAG_PIVOT_BOTTOM = 0x10000000,
  // Covers bits 12 to 31, so it takes in LOOP through PIVOT_BOTTOM and leaves out ACTIVE, REACHED
  // and FINISHED in the low 12 bits.
  AETW_FLAG_UPPER = 0xFFFFF000,
};

// Node flags.
enum : u32 {
  AETN_DISPLAYED = 0x1,
  AETN_HIDDEN = 0x2,
  AETN_INDEPENDENT = 0x4,
  AETN_TMAT_BLEND = 0x40,
};

// Layer and marker pointers are borrowed. Those found through the aetctrl lookups point into the
// loaded file, so they must not outlive the set they came from.
struct AetArgs {
  u32 attr;
  u32 index;
  Vector3f trans;
  Vector3f rot;
  Vector3f center;
  Vector3f scale;
  float speed;
  float opacity;
  const AET_Layer* layer;
  const AET_Marker* s_marker;
  const AET_Marker* n_marker;
  const AET_Marker* e_marker;
  float fprio;

  AetArgs();
  void init();
};
typedef AetArgs AETARGS;

AetArgs* init_aetargs(AetArgs* args);
AetArgs* set_aetargs_layer(AetArgs* args, const char* name);
AetArgs* set_aetargs_marker(AetArgs* args, const void* layer, const char* s_name, const char* e_name);

// Playback state of one layer, kept apart from the const layer record. The nodes form a tree:
// child leads to one child and sibling chains the others, so three links are enough for any number
// of children.
struct AetNode {
  u32 flag;
  const AET_Layer* layer;
  i32 index;
  Matrix4f matrix;
  float opacity;
  float time;
  AetNode* parent;
  AetNode* child;
  AetNode* sibling;
};

struct TrackMatteInfo {
  float opacity;
  SprArgs args;
  i32 stat;
  i32 item0;
  i32 item1;
  bool is_drawn;
  i32 draw_count;
  i32 draw0_count;
  i32 draw1_count;
  i32 count;
  bool blend;
};

struct AETW {
  u32 flag;
  u32 index;
  const AET_Scene* scene;
  const AET_Comp* comp;
  float start_frame, end_frame;
  float fps;
  float frame_ratio;
  i32 width, height;
  float frame;
  float speed;
  float fprio;
  Vector3f trans, center, scale, rot;
  float opacity;
  const AET_Layer* layer;
  const AET_Marker* s_marker;
  const AET_Marker* e_marker;
  const AET_Marker* ns_marker;
  const AET_Marker* ne_marker;
  i32 flip;
  i32 next;
  // Four slots each, so at most four layers to show and four to hide fit here.
  const AET_Layer* show_layer[4];
  const AET_Layer* hide_layer[4];
  TrackMatteInfo track_matte_info;
  AetNode* aetnode;
  i32 num_of_layer;
  // aet_player_attach and aet_player_detach ignore -1 as out of range, so passing it to them
  // changes no count.
  i32 set;  // layout set whose scene is held, -1 for none
};

struct AETPARAM {
  u32 aethd;
  AetArgs args;
  float frame;
  float start_frame, end_frame;
  float fps;
};

// A player handle: a checked slot + generation value (0 = idle), so a copy
// kept after the player was destroyed is refused instead of dereferenced.
class AetHandle {
 public:
  AetHandle() = default;
  // The implicit copy duplicates just the handle value, so two objects can name one player, and
  // this destructor runs for each of them.
  ~AetHandle();

  void init();
  void set(AetArgs* args);
  void set(int index, float fprio);
  void set(int index, const char* layer, float fprio);
  void set(int index, const char* layer, const char* s_name, const char* e_name, float fprio);
  void set(int index, const char* layer, const char* s_name, const char* e_name, const char* ns_name,
           const char* ne_name, float fprio);
  void ctrl();
  void disp();
  void dest();
  AETW* get() const;

  int stop();
  int play();
  const AET_Layer* find_layer(const char* name) const;
  const AET_Marker* find_marker(const char* name) const;
  // Unlike find_layer this is not const; the overload without arguments is the one that reads.
  int layer(const char* name);
  const AET_Layer* layer() const;
  int marker(const char* s_name, const char* e_name);
  int marker(const char* s_name, const char* e_name, const char* ns_name, const char* ne_name);
  const AET_Marker* s_marker() const;
  const AET_Marker* e_marker() const;
  int clear_s_marker();
  int clear_e_marker();
  bool is_active() const;
  bool is_finished() const;
  void set_frame(float frame);
  float get_frame() const;
  void set_opacity(float opacity);
  float get_opacity() const;
  void set_loop(bool loop);
  void set_fprio(float fprio);
  void set_trans(Vector3f& trans);
  int get_param(AETPARAM* param) const;
  int set_param(AETPARAM* param);
  // Any object pointer converts to const void*, so a layer name passed here by mistake still
  // compiles. The call that takes a name is set_display, which also has its arguments the other
  // way round.
  void display(const void* layer, bool disp);
  void hide(const void* layer, bool hide);
  void hide_child(const void* layer, bool hide);
  void set_display(bool disp, const char* name);
  void independent(const void* layer, bool independent, float frame);
  void tmat_blend(const void* layer, bool blend);
  int tmat_count() const;

  u32 handle = 0;
};

struct AetMarkerName {
  const char* s;
  const char* e;
};
struct AetMarkerName3 {
  AetMarkerName sta, neu, end;
};
struct AetMarkerName5 {
  AetMarkerName sta, neu, end, act, cho;
};

// Declared ahead because the callback type takes an AetBlock pointer while AetBlock itself stores
// the callback.
struct AetBlock;
typedef void (*AetBlockFunc)(AetBlock* blk);
// Holds its handle by value, so copying or destroying a block also copies or destroys the
// AetHandle.
struct AetBlock {
  AetHandle aeth;
  i32 step;
  i32 id;
  AetBlockFunc ctrl;
  i32 flag;
};
struct AetBlockData {
  // A number, not a string, despite the name.
  u32 aetname;
  const char* layer;
  AetMarkerName marker;
  AetMarkerName n_marker;
  u32 attr;
};
int setup_aetblock(AetBlock* blk, AetBlockData* data);

// Live players (for the debug views and tests).
int get_aet_player_count();
