// Writes the seed corpora of the fuzz targets from the fixture builders:
// fuzz_seeds <jvs dir> <backup dir> [<pmd dir>]
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/backup_builder.h"
#include "fixtures/bytes.h"
#include "fixtures/jvs_builder.h"
#include "fixtures/pmd_builder.h"

namespace {

void put(const std::string& dir, const char* name, u8 lead, const std::vector<u8>& body) {
  std::vector<u8> d = {lead};
  d.insert(d.end(), body.begin(), body.end());
  fixtures::write_file(dir + "/" + name, d);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fuzz_seeds <jvs dir> <backup dir>\n");
    return 1;
  }
  const std::string jvs = argv[1], backup = argv[2];
  const u8 sw[2][2] = {{0x80, 0x40}, {0xE0, 0xD0}};
  const u16 analog[8] = {0x8000, 0x7700, 0xE000, 0xD000, 0, 0xFFFF, 0x1234, 0x00E0};
  put(jvs, "frame", 0, fixtures::jvs_wire(fixtures::jvs_standard_answer(0x80, sw, analog, {0x0005, 0x4001})));
  put(jvs, "info", 1,
      fixtures::jvs_wire(fixtures::jvs_frame(0, {1, 1, 'K', 'Z', 'R', 0, 1, 0x13, 1, 0x30, 1,  0x10, 1,
                                                 1, 2, 13,  0,   2,   2, 0, 0,    3, 8,    10, 0,    0})));
  put(jvs, "maker", 2,
      fixtures::jvs_wire(fixtures::jvs_frame(0, {1, 1, 3, 9, 1, 1, 1, 2, 3, 4, 1, 1, 2, 3, 1, 0})));
  put(jvs, "badsum", 0, fixtures::jvs_wire(fixtures::jvs_frame(0, {1, 1}, true)));

  std::vector<u8> image;
  BackupDataSram s = fixtures::sram_image(42);
  BackupDataEeprom e = fixtures::eeprom_image(3);
  std::vector<u8> sr = fixtures::backup_record(&s, sizeof s, fixtures::kSramRecord, fixtures::kBackupId);
  std::vector<u8> er = fixtures::backup_record(&e, sizeof e, fixtures::kEepromRecord, fixtures::kBackupId);
  image = sr;
  image.insert(image.end(), er.begin(), er.end());
  put(backup, "valid", 0, image);
  put(backup, "fixed", 15, image);
  put(backup, "zero", 15, std::vector<u8>(sr.size() + er.size(), 0));
  if (argc > 3) {
    const float a[3] = {0, 0, 0}, b[3] = {10, 20, -300};
    fixtures::write_file(std::string(argv[3]) + "/two", fixtures::build_pmd({fixtures::path_line("a", a, b, 60),
                                                                             fixtures::path_line("b", b, a, 30, 30)}));
    fixtures::write_file(std::string(argv[3]) + "/empty", fixtures::build_pmd({}));
  }
  return 0;
}
