// The enemy placement editor's pack: one scene of the enemy data's own form
// carved out of one static buffer by a strict open and close protocol, so
// the enemy task runs it through its own code in place of the stage's scene;
// and the writer that saves it as source text of static tables under debug/.
//
// The pack is an image like the enemy file: records hold 32-bit offsets from
// the buffer start, read through EneScnView. The open calls hand out the
// next reserved record for the caller to fill; every open and close call
// fails (null, false) while no pack is active.
#pragma once
#include <cstdio>

#include "enemy/enemy_data.h"

enum ENEPACK_ERROR {
  ENEPACK_ERROR_NON = 0,
  ENEPACK_ERROR_NO_DATA,
  ENEPACK_ERROR_NO_NAME,
  ENEPACK_ERROR_CANNOT_OPEN_FILE,
};
enum ENEPACK_FORM { ENEPACK_FORM_C = 0 };

enum : int { ENEPACK_CUT_MAX = 100, ENEPACK_EDAT_MAX = 50, ENEPACK_EACT_MAX = 80 };
// The largest pack: 2 scene records, 101 cut records, and for each of 100
// cuts 51 records and 50 action lists of 81 actions.
constexpr u32 ENEPACK_BUFF_SIZE = 2 * sizeof(EneScn) + (ENEPACK_CUT_MAX + 1) * sizeof(EneCut) +
                                  ENEPACK_CUT_MAX * ((ENEPACK_EDAT_MAX + 1) * sizeof(EneDat) +
                                                     ENEPACK_EDAT_MAX * (ENEPACK_EACT_MAX + 1) * sizeof(EneAct));
static_assert(ENEPACK_BUFF_SIZE == 5106028, "pack buffer");

struct Enepack {
  // Records reserved, the open one (-1 closed) and the offset of the first
  // reserved record of each level.
  i32 scn_num, scn_opn;
  u32 scn;
  i32 cut_num, cut_opn;
  u32 cut;
  i32 edat_num, edat_opn;
  u32 edat;
  i32 eact_num, eact_opn;
  u32 eact;
  u32 buff;  // the next free byte
  char name[64];
  char fname[68];
  bool is_set;
  i32 stg_id;
  ENEPACK_ERROR error;
};

void enepack_Init();
void enepack_Term();
const Enepack& enepack_work();

// The pack's scene (invalid before the first enepack_Init), and the same
// when it was made for stage.
EneScnView enepack_get_scn();
EneScnView enepack_get_scn_with_stg(int stage);
// Offset of a record handed out by the open calls, for tests and the writer.
u32 enepack_offset(const void* record);

EneScn* enepack_open_scn(int stg_id, int scn_num);
bool enepack_close_scn();
EneCut* enepack_open_cut(int cut_num);
bool enepack_close_cut();
EneDat* enepack_open_edat(int edat_num);
bool enepack_close_edat();
EneAct* enepack_open_eact(int eact_num);
bool enepack_close_eact();

void enepack_set_filename(const char* name);
// Writes "debug/<name>.h" from the pack.
ENEPACK_ERROR enepack_put_enemy_data(ENEPACK_FORM form);
const char* enepack_get_error();
// The model of an enemy kind; ACID_NON outside the kind table.
i32 enepack_get_acid(int ene_id);

// The text writers: the whole body for the scene table at scn_off of an
// image, and the rows of each record kind.
void enepack_put_c_data(FILE* ofp, const prj::DataImage& img, u32 scn_off);
void enepack_put_cut_c(FILE* ofp, const EneCut* cut, const char* enedat_name);
void enepack_put_enedat_c(FILE* ofp, const EneDat* edat, const char* actname);
void enepack_put_eneact_c(FILE* ofp, const EneAct* eact);
void enepack_put_scn_c(FILE* ofp, const char* enecut_name);
