/*
 * Fills the enemy data pack through its open and close calls, then checks the records in memory,
 * the lookup by stage and the header text saved under debug/. Lists nest: a scene holds cuts, a
 * cut holds enemy records and a record holds actions, and what is opened inside a list is finished
 * before that list is closed. The pack is one state shared by the whole process and visible
 * through enepack_work(), so a test calls enepack_Init() before filling it and the fixtures end it
 * with enepack_Term().
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "debug/enepack.h"
#include "fixtures/bytes.h"
#include "fixtures/process.h"

namespace {

// Copies the bits instead of converting the value, for action parameters that carry a float in an
// integer field: 5.0f becomes 0x40A00000, not 5.
u32 bits_of(float f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  return v;
}

// Opens and fills one record with its actions ({command, frame, param}).
// n: the records of the cut (the first open reserves them).
void put_record(int n, const EneDat& r, std::initializer_list<EneAct> acts) {
  // A failed ASSERT here returns from this helper only; the calling test carries on, with the
  // record possibly still open.
  EneDat* d = enepack_open_edat(n);
  ASSERT_NE(d, nullptr);
  *d = r;
  if (acts.size()) {
    for (const EneAct& a : acts) {
      EneAct* e = enepack_open_eact(int(acts.size()));
      ASSERT_NE(e, nullptr);
      *e = a;
      enepack_close_eact();
    }
  }
  enepack_close_edat();
}

// Fields not set here are zero from the value initialisation. The kind is narrowed to u8, so it
// has to lie within 0 to 255.
EneDat dat(int kind, i32 flag) {
  EneDat d{};
  d.flag = flag;
  d.ene_id = u8(kind);
  d.pmd_id = -1;
  return d;
}

// Each test ends with the pack closed, as a process starts.
class Enepack : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so lists left open by one test don't reach the next. The "no
  // active pack" check depends on it.
  void TearDown() override { enepack_Term(); }
};

TEST_F(Enepack, ProtocolReservesEndMarkersAndRefusesWrongOrder) {
  EXPECT_EQ(enepack_open_cut(1), nullptr) << "no active pack";
  enepack_Init();
  EXPECT_FALSE(enepack_close_scn());
  EXPECT_FALSE(enepack_close_eact());
  // Five scenes are asked for, yet scn_num stays 1.
  EneScn* s = enepack_open_scn(12, 5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(enepack_work().scn_num, 1);
  EXPECT_EQ(s[1].flag, -1) << "two scene records, the second the end marker";
  EneCut* c0 = enepack_open_cut(500);
  ASSERT_NE(c0, nullptr);
  EXPECT_EQ(enepack_work().cut_num, 100) << "clamped";
  EXPECT_EQ(enepack_open_scn(12, 1), nullptr) << "a cut list is open";
  // A cut closed without records becomes the end marker; the next takes its record.
  c0->flag = ENE_CUT_ABS;
  EXPECT_TRUE(enepack_close_cut());
  EXPECT_EQ(c0->flag, -1);
  EneCut* c1 = enepack_open_cut(500);
  // Same address as before: an empty cut uses up none of the reservation.
  EXPECT_EQ(c1, c0);
  c1->flag = ENE_CUT_OFS;
  c1->count = 30;
  EneDat* d = enepack_open_edat(0);
  EXPECT_EQ(d, nullptr) << "an empty reservation";
  EXPECT_EQ(enepack_work().edat_opn, -1) << "closed again";
  d = enepack_open_edat(70);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(enepack_work().edat_num, 50);
  *d = dat(ENE_ID_F5E, ENE_ATTR_ABS);
  // A count of 0 means the full 80 here, unlike the record list above, where 0 reserves nothing
  // and returns null.
  EneAct* a = enepack_open_eact(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(enepack_work().eact_num, 80);
  EXPECT_EQ(a[80].command, -1) << "81 records, 80 usable";
  // The record behind a was neither filled nor closed, so the first pass gets it again; that is
  // why 80 more opens succeed.
  for (int i = 0; i < 80; ++i) {
    EneAct* e = enepack_open_eact(0);
    ASSERT_NE(e, nullptr) << i;
    *e = EneAct{4, float(i), 1};
    enepack_close_eact();
  }
  // The 81st record is the end marker, so a full list returns null instead of handing it out.
  EXPECT_EQ(enepack_open_eact(0), nullptr);
  EXPECT_TRUE(enepack_close_edat());
  // act holds an offset into the pack's buffer, not a pointer, and 0 stands for no actions.
  EXPECT_EQ(d->act, enepack_offset(a));
  // A record whose list stayed empty gets none.
  EneDat* d2 = enepack_open_edat(70);
  *d2 = dat(ENE_ID_F5E, ENE_ATTR_ABS);
  enepack_open_eact(3);
  EXPECT_TRUE(enepack_close_edat());
  EXPECT_EQ(d2->act, 0u);
  // This wrong call does more than fail: it drops the cut list, and the scene can't be closed
  // afterwards. The refused enepack_open_scn() above left its cut list usable.
  EXPECT_EQ(enepack_open_cut(1), nullptr) << "a record list is open";
  EXPECT_EQ(enepack_work().cut_opn, -1) << "the cut list is abandoned";
  EXPECT_FALSE(enepack_close_scn());
}

TEST_F(Enepack, FinishedSceneIsReadByTheEnemyCodeAndTakenForItsStage) {
  enepack_Init();
  ASSERT_NE(enepack_open_scn(12, 1), nullptr);
  for (int c = 0; c < 3; ++c) {
    EneCut* cut = enepack_open_cut(3);
    ASSERT_NE(cut, nullptr);
    cut->flag = ENE_CUT_ABS;
    cut->count = 100 * c;
    // The middle cut gets no record and is dropped, so the cuts counting 0 and 200 remain and
    // cut(1) is the one with 200.
    if (c != 1) put_record(1, dat(ENE_ID_F4E, ENE_ATTR_ABS), {{11, 0, bits_of(5.0f)}});
    enepack_close_cut();
  }
  ASSERT_TRUE(enepack_close_scn());
  EXPECT_FALSE(enepack_get_scn_with_stg(11));
  const EneScnView v = enepack_get_scn_with_stg(12);
  ASSERT_TRUE(v);
  ASSERT_EQ(v.cut_count(), 2) << "the empty cut dropped";
  EXPECT_EQ(v.cut(1)->count, 200);
  ASSERT_EQ(v.dat_count(v.cut(1)), 1);
  const EneAct* a = v.act(v.dat(v.cut(1), 0));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->command, 11);
  EXPECT_EQ(a[1].command, -1);
}

// The fixture the golden text was written from.
void build_fixture() {
  // Starting from enepack_Init() lets one test build the fixture twice. A change to a value that
  // reaches the text needs the golden file changed with it.
  enepack_Init();
  enepack_set_filename("scn_0_0_12");
  ASSERT_NE(enepack_open_scn(12, 1), nullptr);
  EneCut* c = enepack_open_cut(3);
  c->flag = ENE_CUT_ABS | ENE_CUT_IMM;
  c->count = 120;
  EneDat a = dat(ENE_ID_F14D, ENE_ATTR_GLO | ENE_ATTR_ORIGINAL | ENE_ATTR_MIRROR | ENE_ATTR_FLARE |
                                  ENE_ATTR_NO_WPN_COLI | ENE_ATTR_COVERING | ENE_ATTR_LEVEL0 | ENE_ATTR_LEVEL6);
  a.x = 1.5f, a.y = -2.0f, a.z = 300.0f;
  a.rx = -0.000001f, a.ry = 1.25f;
  a.pmd_spd = 0.000001f, a.pmd_scale = 2.0f;
  a.intvl = 30, a.wait_time = -1, a.idno = 3, a.watch = 0;
  // In a parameter with level bits these start at bit 16: 0x30005 is bits 16 and 17 plus weapon 5,
  // and 0x100000 is bit 20 alone.
  put_record(2, a, {{1, 0.000001f, 0x30005},      // "BS" missile, two level bits, weapon M_S
                 {9, 10.0f, bits_of(250.0f)},  // a float parameter with its comment
                 {12, 0, 0x100000},            // kill watch: level bits only
                 {6, 0, 9},                    // barrel to target
                 {20, 1, 7},                   // outside the command table
                 {4, 2, 12}});                 // weapon type outside its table
  EneDat b = dat(40, ENE_ATTR_SCR);            // a kind outside the table
  b.pmd_id = 999;                              // a path without a name
  put_record(2, b, {});
  enepack_close_cut();
  enepack_open_cut(3);  // an empty cut: dropped
  enepack_close_cut();
  c = enepack_open_cut(3);
  c->flag = ENE_CUT_DST;
  c->count = 5000;
  put_record(2, dat(ENE_ID_EVENT, ENE_ATTR_LOC), {{14, 0, 0x30000}, {15, 0, 2}});
  EneDat l = dat(ENE_ID_LASER, ENE_ATTR_LOC | ENE_ATTR_LOOP);
  l.pmd_id = -1;
  put_record(2, l, {{14, 0, 0x12345}});  // an event id outside the table
  enepack_close_cut();
  ASSERT_TRUE(enepack_close_scn());
}

// The writer uses the relative folder debug/, so each test works inside its own temporary folder.
// The working directory belongs to the process and has to be put back.
class EnepackWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fixtures::make_temp_dir("enepack");
    // getcwd() returns the buffer itself on success and null on failure.
    ASSERT_EQ(getcwd(old, sizeof old), old);
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    // Comes before the ASSERT, which would return early and leave the pack open.
    enepack_Term();
    ASSERT_EQ(chdir(old), 0);
  }
  std::string dir;
  char old[4096];
};

TEST_F(EnepackWrite, TextEqualsTheGoldenFileAndASecondSaveOverwritesIt) {
  build_fixture();
  ASSERT_EQ(enepack_put_enemy_data(ENEPACK_FORM_C), ENEPACK_ERROR_NON);
  const std::string golden = fixtures::read_text(std::string(KZR_SOURCE_DIR) + "/tests/debug/scn_0_0_12.h");
  // Without this, an empty golden text would match an empty output.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(fixtures::read_text("debug/scn_0_0_12.h"), golden);
  struct stat st;
  // The writer has made the folder itself; the mask strips the file type bits from the mode.
  ASSERT_EQ(stat("debug", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  build_fixture();
  ASSERT_EQ(enepack_put_enemy_data(ENEPACK_FORM_C), ENEPACK_ERROR_NON);
  EXPECT_EQ(fixtures::read_text("debug/scn_0_0_12.h"), golden);
}

TEST_F(EnepackWrite, AnEmptyPackIsWrittenWithNoScenes) {
  enepack_Init();
  enepack_set_filename("empty");
  ASSERT_EQ(enepack_put_enemy_data(ENEPACK_FORM_C), ENEPACK_ERROR_NON);
  // The name that was set serves both as the file name and as the array's name in the text.
  EXPECT_EQ(fixtures::read_text("debug/empty.h"), "#if\t0\nstatic\tEneScn\tempty[]={\n\tmSCN_END,\n};\n#endif\n");
}

TEST_F(EnepackWrite, NamelessUnwritableAndLinkedFilesAreReported) {
  build_fixture();
  enepack_set_filename("");
  EXPECT_EQ(enepack_put_enemy_data(ENEPACK_FORM_C), ENEPACK_ERROR_NO_NAME);
  EXPECT_STREQ(enepack_get_error(), "ENEPACK_ERROR_NO_NAME");
  enepack_set_filename("x");
  EXPECT_EQ(std::string(enepack_work().fname), "x.h");
  ASSERT_EQ(mkdir("debug", 0755), 0);
  ASSERT_EQ(symlink("/tmp/enepack_elsewhere.h", "debug/x.h"), 0);
  enepack_Init();
  enepack_set_filename("x");
  EXPECT_EQ(enepack_put_enemy_data(ENEPACK_FORM_C), ENEPACK_ERROR_CANNOT_OPEN_FILE) << "a link is not followed";
  EXPECT_STREQ(enepack_get_error(), "ENEPACK_ERROR_CANNOT_OPEN_FILE");
  // Root ignores the folder's mode bits, so the save would succeed and the check would fail.
  if (geteuid() != 0) {
    ASSERT_EQ(chmod("debug", 0555), 0);
    enepack_Init();
    enepack_set_filename("y");
    EXPECT_EQ(enepack_put_enemy_data(ENEPACK_FORM_C), ENEPACK_ERROR_CANNOT_OPEN_FILE);
    chmod("debug", 0755);
  }
}

TEST_F(EnepackWrite, ALinkedFolderIsNotFollowed) {
  const std::string elsewhere = dir + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), "debug"), 0);
  build_fixture();
  EXPECT_EQ(enepack_put_enemy_data(ENEPACK_FORM_C), ENEPACK_ERROR_CANNOT_OPEN_FILE);
  struct stat st;
  // Looks in the real folder, since the returned error alone wouldn't prove that no file was
  // created.
  EXPECT_NE(stat((elsewhere + "/scn_0_0_12.h").c_str(), &st), 0) << "nothing written through the link";
}

// Lists opened again and again after their ends never run past the buffer.
TEST_F(Enepack, ReservationsStopAtTheBufferEnd) {
  enepack_Init();
  ASSERT_NE(enepack_open_scn(12, 1), nullptr);
  bool refused = false;
  // The bound of 1000 ends the test with a failure if no refusal ever comes.
  for (int k = 0; k < 1000 && !refused; ++k) {
    if (!enepack_open_cut(1)) continue;  // the list ended: the next call opens another
    for (int e = 0; e < ENEPACK_EDAT_MAX; ++e) {
      EneDat* d = enepack_open_edat(ENEPACK_EDAT_MAX);
      if (!d) {
        // Only a null on the first open means that no room was left for a new list; a later one
        // would just end the current list.
        refused = e == 0;
        break;
      }
      *d = dat(ENE_ID_F5E, ENE_ATTR_ABS);
      for (int a = 0; a < ENEPACK_EACT_MAX; ++a) {
        EneAct* x = enepack_open_eact(ENEPACK_EACT_MAX);
        // Running out of actions doesn't stop the pass: the record is still closed, and the next
        // record or list meets the limit.
        if (!x) break;
        *x = EneAct{4, float(a), 1};
        enepack_close_eact();
      }
      enepack_close_edat();
    }
    enepack_close_cut();
    ASSERT_LE(enepack_work().buff, ENEPACK_BUFF_SIZE);
  }
  EXPECT_TRUE(refused) << "the buffer ran out and the next list was refused";
  EXPECT_LE(enepack_work().buff, ENEPACK_BUFF_SIZE);
  enepack_Init();
}

TEST_F(Enepack, KindModelsAndNameLimits) {
  // No enepack_Init() is needed for this lookup. Kinds without a model, and numbers such as 37 and
  // -1, give 0.
  EXPECT_EQ(enepack_get_acid(ENE_ID_F14D), 16);
  EXPECT_EQ(enepack_get_acid(ENE_ID_LASER_NC), 27);
  EXPECT_EQ(enepack_get_acid(ENE_ID_DECOY), 0);
  EXPECT_EQ(enepack_get_acid(37), 0);
  EXPECT_EQ(enepack_get_acid(-1), 0);
  enepack_Init();
  const std::string longname(100, 'a');
  enepack_set_filename(longname.c_str());
  // 100 characters are cut to 63, and the suffix is added after the cut, so fname holds 65.
  EXPECT_EQ(std::strlen(enepack_work().name), 63u);
  EXPECT_EQ(std::string(enepack_work().fname), std::string(63, 'a') + ".h");
  enepack_set_filename(nullptr);
  // A null name leaves fname empty, without even the suffix.
  EXPECT_EQ(enepack_work().fname[0], 0);
}

}  // namespace
