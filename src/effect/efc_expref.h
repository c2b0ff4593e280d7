// Refraction shells: 32 slots of expanding model shells drawn over a copy of
// the frame buffer, so the picture behind them looks bent.
#pragma once
#include "effect/effect.h"

enum EfcExprefType { EFC_EXPREF_TYPE_DEFAULT = 0, EFC_EXPREF_TYPE_EXPLODE = 1, EFC_EXPREF_TYPE_MAX = 2 };
enum { EFC_EXPREF_SLOT_MAX = 32 };
enum : u32 { EFC_EXPREF_FLAG_CW = 1u << 0 };

struct EfcExprefParam {
  Vector3f* pos;
  Matrix4f* mat;
  Vector3f* scl;
  float* life;
};

struct EfcExprefCallbackArgs {
  u32 obj_id;
  float blend;
  float scale;
  u32 flag;
};

void efc_expref_init();
void efc_expref_ctrl();
void efc_expref_disp();
void efc_expref_dest();

EfHd efc_expref_create(int t, int rel, const EfcExprefParam* p);
// The owner's handle variable is cleared when the shell goes (delete, its own
// end, or a close); efc_expref_detach_owner forgets it first.
EfHd efc_expref_create(int t, int rel, const EfcExprefParam* p, EfHd* hd);
int efc_expref_update(EfHd h, const EfcExprefParam* p);
int efc_expref_delete(EfHd h);
void efc_expref_delete_all();
int efc_expref_detach_owner(EfHd h);
int efc_expref_set_sw(EfHd h, bool sw);
int efc_expref_set_inertia(EfHd h, const Vector3f* v);
int efc_expref_base_speed_enable(EfHd h, bool sw);
// The slot of a shell (-1 none) and the number of slots in use.
int efc_expref_get_slot(EfHd h);
int efc_expref_count();
// For tests: the shell's point in its frame.
bool efc_expref_get_point(EfHd h, Vector3f* out);
// The draw hook queued with each shell; args is an EfcExprefCallbackArgs.
void efc_expref_draw_callback(void* args);
