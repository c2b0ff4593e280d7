// Writes the seed corpora of the fuzz targets from the fixture builders:
// fuzz_seeds <corpus dir>, one directory per target below it.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "fixtures/aet_builder.h"
#include "fixtures/as_builder.h"
#include "fixtures/archive_builder.h"
#include "fixtures/backup_builder.h"
#include "fixtures/bytes.h"
#include "fixtures/enedat_builder.h"
#include "fixtures/field_builder.h"
#include "fixtures/jvs_builder.h"
#include "fixtures/motion_builder.h"
#include "fixtures/namedb_builder.h"
#include "fixtures/objset_builder.h"
#include "fixtures/replay_builder.h"
#include "fixtures/sprite_builder.h"
#include "fixtures/txp_builder.h"
#include "fixtures/pmd_builder.h"
#include "fixtures/oso_builder.h"

namespace {

// Puts `lead` in front of the body, for the targets that take their first byte as a selector: the
// request group in jvs_frame, the CRC flags in backup_image, the file kind in motion.
void put(const std::string& dir, const char* name, u8 lead, const std::vector<u8>& body) {
  std::vector<u8> d = {lead};
  d.insert(d.end(), body.begin(), body.end());
  fixtures::write_file(dir + "/" + name, d);
}

// Writes the body unchanged, for targets that read the format from the first byte of their input.
// A lead byte here would shift every offset in the image.
void seed(const std::string& dir, const char* name, const std::vector<u8>& body) {
  fixtures::write_file(dir + "/" + name, body);
}

// Returns the path whether or not mkdir succeeds, so a second run over an existing corpus works.
// mkdir makes one level only, so `root` has to exist before. The names passed in are those of the
// targets without their fuzz_ prefix.
std::string subdir(const std::string& root, const char* name) {
  std::string d = root + "/" + name;
  ::mkdir(d.c_str(), 0755);
  return d;
}

// The loaders' formats, each from its builder.
void data_seeds(const std::string& root) {
  using namespace fixtures;
  ObjsetSpec spec;
  ObjectSpec obj;
  obj.name = "SEED_BOX";
  obj.meshes.push_back(mesh_box(1, 1, 1));
  obj.materials.push_back(MaterialSpec());
  spec.objects.push_back(obj);
  ObjectSpec quad;
  quad.name = "SEED_QUAD";
  quad.meshes.push_back(mesh_quad(1, 0));
  quad.materials.push_back(MaterialSpec());
  spec.objects.push_back(quad);
  seed(subdir(root, "objset"), "model", build_objset_model(spec));

  const std::string txp = subdir(root, "txp_set");
  seed(txp, "two",
       build_txp_set({txp_2d(8, 8, 2, TXP_RGBA8, 0xFF8040FFu), txp_2d(4, 4, 1, TXP_RGBA8, 0x11223344u)}));
  seed(txp, "old", build_old_texture_set({old_solid_texture(8, 8, 1, 0, 0xFFFFFFFFu)}));

  seed(subdir(root, "sprset"), "placeholder", build_sprite_set(placeholder_sprite_set(0)));
  seed(subdir(root, "aetset"), "placeholder", build_aet_set(placeholder_aet_set(0)));

  const std::string db = subdir(root, "namedb");
  // The values follow the names: SE_026 ends in 0x1A, which is 26, and M02C018 packs 'M' (0x4D),
  // 02, 'C' (0x43) and 18 (0x12) into 0x4D024312.
  const std::vector<DbEntry> names = {{"SE_026", 0x1001A}, {"SE_012", 0x1000C}, {"M02C018", 0x4D024312}};
  // The same names go out in four forms, so a difference between these seeds comes from the table
  // layout alone.
  seed(db, "dictionary", build_namedb(names, DbForm::kDictionary));
  seed(db, "bare", build_namedb(names, DbForm::kBareDictionary));
  seed(db, "hash_add", build_namedb(names, DbForm::kHashAdd));
  seed(db, "hash_mul", build_namedb(names, DbForm::kHashMul));

  const std::string arc = subdir(root, "archive");
  // Member b is deflated while a keeps the default packing, so one archive holds members of both
  // settings.
  ArcMember a, b;
  a.name = "a.bin";
  a.data = text_bytes(300);
  b.name = "b.bin";
  b.data = noise_bytes(200);
  b.pack = ArcPack::kDeflate;
  seed(arc, "two", build_archive({a, b}).bytes);

  ReplayBuilder r;
  r.frame(0x200, 0.5f, -0.5f, 1.0f).frame(0, 0, 0, 0).tail(5);
  seed(subdir(root, "replay"), "frames", r.bytes());

  Configuration c;
  set_config_default(&c);
  // The raw bytes of the struct, since the target copies sizeof(Configuration) from its input and
  // drops anything shorter.
  std::vector<u8> cfg(sizeof c);
  std::memcpy(cfg.data(), &c, sizeof c);
  seed(subdir(root, "config"), "default", cfg);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <corpus dir>\n");
    return 1;
  }
  const std::string root = argv[1];
  const std::string jvs = subdir(root, "jvs_frame"), backup = subdir(root, "backup_image");
  data_seeds(root);
  // Two players of two bytes, and eight analog values below, match what `build` requests for lead
  // byte 0. A change to either side has to be made in both, or the decoder no longer finds the
  // reports it expects.
  const u8 sw[2][2] = {{0x80, 0x40}, {0xE0, 0xD0}};
  const u16 analog[8] = {0x8000, 0x7700, 0xE000, 0xD000, 0, 0xFFFF, 0x1234, 0x00E0};
  // Answers that read whole, so the readers behind the decoder are reached:
  // the frame request's coin decrement has a report of its own.
  const std::vector<u8> standard = fixtures::jvs_standard_answer(0x80, sw, analog, {0x0005, 0x4001});
  // Drops the three bytes before the status (sync, node, length) and the checksum at the end. The
  // added report changes both length and sum, so `jvs_frame` has to wrap the body anew.
  std::vector<u8> body(standard.begin() + 3, standard.end() - 1);
  body.push_back(1);
  put(jvs, "frame", 0, fixtures::jvs_wire(fixtures::jvs_frame(0, body)));
  // Answers the I/O id and node info requests of lead byte 1. After the text and its zero come
  // three revision bytes, each behind a report of 1, then the feature list in groups of four: 2
  // players with 13 switches, 2 coin slots, 8 analog channels of 10 bits. A zero ends the list.
  put(jvs, "info", 1,
      fixtures::jvs_wire(fixtures::jvs_frame(0, {1, 1, 'K', 'Z', 'R', 0, 1, 0x13, 1, 0x30, 1,  0x10, 1,
                                                 1, 2, 13,  0,   2,   2, 0, 0,    3, 8,    10, 0,    0})));
  put(jvs, "maker", 2,
      fixtures::jvs_wire(
          fixtures::jvs_frame(0, {1, 1, 1, 0x41, 1, 1, 2, 3, 4, 1, 5, 6, 7, 8, 1, 9, 9, 9, 9})));
  put(jvs, "badsum", 0, fixtures::jvs_wire(fixtures::jvs_frame(0, {1, 1}, true)));

  std::vector<u8> image;
  BackupDataSram s = fixtures::sram_image(42);
  BackupDataEeprom e = fixtures::eeprom_image(3);
  std::vector<u8> sr = fixtures::backup_record(&s, sizeof s, fixtures::kSramRecord, fixtures::kBackupId);
  std::vector<u8> er = fixtures::backup_record(&e, sizeof e, fixtures::kEepromRecord, fixtures::kBackupId);
  // SRAM record first, then EEPROM, the order in which the target splits its input. The first must
  // be exactly kSramRecord bytes long, or the second starts at the wrong place.
  image = sr;
  image.insert(image.end(), er.begin(), er.end());
  put(backup, "valid", 0, image);
  // 15 is 1 + 2 + 4 + 8, so the target recomputes all the CRCs. This keeps mutated copies of the
  // image reaching the checks behind them.
  put(backup, "fixed", 15, image);
  // All-zero records whose CRCs the target makes right, so it is the contents that get judged and
  // not the sums.
  put(backup, "zero", 15, std::vector<u8>(sr.size() + er.size(), 0));

  {
    const std::string fld = subdir(root, "field_set");
    std::vector<fixtures::FldFieldDesc> scenes = fixtures::fld_test_scenes();
    // Erasing shifts the later scenes down by one, so fixture indexes above kFldFine no longer fit
    // this list.
    scenes.erase(scenes.begin() + fixtures::kFldFine);  // too large for the length limit
    fixtures::write_file(fld + "/scenes", fixtures::build_field_set(scenes));
    fixtures::write_file(fld + "/hulls", fixtures::build_field_set(fixtures::fld_plane_hulls()));
    fixtures::write_file(fld + "/sea", fixtures::build_field_set(fixtures::fld_sea_plane()));
  }
  {
    const std::string as = subdir(root, "autoscene");
    fixtures::write_file(as + "/every_kind", fixtures::build_autoscene(fixtures::as_every_kind_scene()));
    fixtures::write_file(as + "/empty", fixtures::build_autoscene(fixtures::AsSceneSpec{}));
  }
  {
    const std::string pmd = subdir(root, "pmd");
    // The two paths join the same end points in opposite directions.
    const float a[3] = {0, 0, 0}, b[3] = {10, 20, -300};
    fixtures::write_file(pmd + "/two", fixtures::build_pmd({fixtures::path_line("a", a, b, 60),
                                                            fixtures::path_line("b", b, a, 30, 30)}));
    fixtures::write_file(pmd + "/empty", fixtures::build_pmd({}));
  }
  {
    const std::string oso = subdir(root, "oso_set");
    fixtures::write_file(oso + "/placeholder", fixtures::build_oso_set(fixtures::placeholder_oso_records(2)));
    fixtures::write_file(oso + "/empty", fixtures::build_oso_set({}));
  }
  {
    // The leading numbers run from 10 to 50, well below the 300 frames the target steps through.
    const std::string text = "10 sw 1 80 00\n20 coin 1 2\n30 analog 3 8000\n40 system 80\n50 noanswer\n";
    seed(subdir(root, "jvs_script"), "script", std::vector<u8>(text.begin(), text.end()));
  }
  {
    const std::string ene = subdir(root, "enedat");
    fixtures::EneFileDesc small;
    small.acts = {{{0, 0, 0}}};
    small.dats = {{fixtures::EneDatDesc{}}};
    // Ties the single record to action list 0. It has to follow the assignment of `dats`, which
    // creates the element.
    small.dats[0][0].acts = 0;
    small.cuts = {{{0, 10, 0}, {2, 20, 0}}};
    // Two scenes share cut list 0, so the file has more scenes than cut lists.
    small.scenes = {0, 0};
    fixtures::write_file(ene + "/small", fixtures::build_enedat(small));
    fixtures::write_file(ene + "/placeholder", fixtures::build_enedat(fixtures::enedat_placeholder()));
  }
  {
    const std::string mot = subdir(root, "motion");
    // The lead byte's bit 0 chooses the file the target writes: 0 for the motion set, 1 for the
    // skeleton. The wrong one would hand the image to the other loader.
    put(mot, "set", 0, fixtures::build_motion_set(fixtures::mot_man_motions()));
    put(mot, "bone", 1, fixtures::build_bone_file({fixtures::mot_man_skeleton()}));
  }
  return 0;
}
