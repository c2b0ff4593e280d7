/*
 * Holds the SRAM and EEPROM images in one static work record and moves them to and from their
 * devices. init_backup loads and checks both, puts defaults in place of a bad one and publishes
 * the configuration; init_arcade must have run before it, as the country comes from the region
 * read there. Later ranking changes only set a modified flag that ctrl_backup acts on, while the
 * save and clear functions write at once. Ranking and bookkeeping CRCs are renewed just before a
 * write, so callers need not keep them up to date.
 */
#include "io/backup.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "core/debug.h"
#include "core/main.h"
#include "core/prjutil.h"
#include "io/arcade.h"

namespace {

BackupWork backup;
Ranking ranking_default;
bool ranking_default_ready = false;

const char kUniqId[] = "QXTT000";

// Fills both 20-row tables. Points fall from 1000000 at row 0 to 100000 at row 9, then from 90000
// at row 10 to 10000 at row 18, and end with 1000 at row 19; downed is 600 at row 0, 500 at row 10
// and 480 at row 11. delete_ranking_score relies on points falling from row to row.
void build_ranking_default() {
  static const char* names[10] = {"KZR", "DEF", "GHI", "JKL", "MNO", "PQR", "STU", "VWX", "YZ*", "KV7"};
  static const i8 single_honor[20][5] = {
      {1, 3, 6, 18, 15},    {2, 3, 6, 18, 22},    {2, 3, 6, 25, 22},    {2, 3, 6, 25, -1},
      {2, 3, 7, 31, -1},    {2, 4, 7, 28, -1},    {2, 4, 7, 28, -1},    {2, 4, 7, -1, -1},
      {2, 4, 8, -1, -1},    {2, 4, 8, -1, -1},    {2, 5, 8, -1, -1},    {2, 5, -1, -1, -1},
      {2, 5, -1, -1, -1},   {2, 5, -1, -1, -1},   {2, 5, -1, -1, -1},   {2, -1, -1, -1, -1},
      {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}};
  static const i8 team_honor[20][5] = {
      {33, 35, 38, 53, 48}, {34, 35, 38, 53, 59}, {34, 35, 38, 64, 59}, {34, 35, 38, 64, -1},
      {34, 35, 39, 72, -1}, {34, 36, 39, 67, -1}, {34, 36, 39, 67, -1}, {34, 36, 39, -1, -1},
      {34, 36, 40, -1, -1}, {34, 36, 40, -1, -1}, {34, 37, 40, -1, -1}, {34, 37, -1, -1, -1},
      {34, 37, -1, -1, -1}, {34, 37, -1, -1, -1}, {34, 37, -1, -1, -1}, {34, -1, -1, -1, -1},
      {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}};
  // Number of entries before the first -1 in the matching row of both honor tables; the three have
  // to be changed together.
  static const i8 honor_num[20] = {5, 5, 5, 4, 4, 4, 4, 3, 3, 3, 3, 2, 2, 2, 2, 1, 0, 0, 0, 0};
  static const u8 machine[12] = {0, 2, 1, 16, 18, 17, 48, 50, 49, 32, 34, 33};
  static const u8 team_second[3] = {32, 34, 33};
  static const u32 downed_tail[9] = {480, 460, 440, 420, 400, 300, 200, 100, 10};
  std::memset(&ranking_default, 0, sizeof ranking_default);
  for (int r = 0; r < 20; ++r) {
    u32 points = r < 10 ? 1000000u - 100000u * u32(r) : r < 19 ? 90000u - 10000u * u32(r - 10) : 1000u;
    u32 downed = r <= 10 ? 600u - 10u * u32(r) : downed_tail[r - 11];
    RankingScore& s = ranking_default.score[r];
    RankingScore& t = ranking_default.score_team[r];
    std::strncpy(s.name[0], names[r % 10], 8);
    std::strncpy(t.name[0], names[(2 * r) % 10], 8);
    std::strncpy(t.name[1], names[(2 * r + 1) % 10], 8);
    s.points = t.points = points;
    s.downed = t.downed = downed;
    s.state = 0x81;
    t.state = 0x82;
    s.honor_num = t.honor_num = honor_num[r];
    for (int k = 0; k < 5; ++k) {
      s.honor[k] = single_honor[r][k];
      t.honor[k] = team_honor[r][k];
    }
    s.machine[0] = t.machine[0] = machine[r % 12];
    t.machine[1] = team_second[r % 3];
  }
  ranking_default.crc = calc_crc32(&ranking_default.score, int(sizeof ranking_default - 4));
  ranking_default_ready = true;
}

u32 image_crc(const void* image, u32 size) {
  return calc_crc32(static_cast<const u8*>(image) + sizeof(BackupDataHeader),
                    int(size - sizeof(BackupDataHeader)));
}

// The payload must be final before this runs, since crc covers everything after the 20 header
// bytes. The header's own fields are outside it, so a new stamp does not alter crc.
void build_header(BackupDataHeader* h, u32 size) {
  std::memcpy(h->magic, "KZRX", 4);
  h->stamp = u32(std::time(nullptr));
  h->size = size;
  h->version = BACKUP_VERSION;
  h->crc = image_crc(h, size);
}

bool ranking_ok(const Ranking& r) { return r.crc == calc_crc32(&r.score, int(sizeof r - 4)); }
bool bookkeep_ok(const Bookkeep& b) { return b.crc == calc_crc32(&b.LongestPlayTime, int(sizeof b - 4)); }

// The flag is cleared only after a successful save, which lets ctrl_backup try again.
int write_sram_image() {
  finish_backup_sram(&backup.data_sram);
  int r = backup.sram.save(&backup.data_sram, sizeof backup.data_sram);
  if (r == 0) backup.sram_modified = false;
  return r;
}

int write_eeprom_image() {
  finish_backup_eeprom(&backup.data_eeprom);
  int r = backup.eeprom.save(&backup.data_eeprom, sizeof backup.data_eeprom);
  if (r == 0) backup.eeprom_modified = false;
  return r;
}

void fill_record(KX_BACKUP_RECORD* rec, const KX_BACKUP_DEVINFO* dev, u32 adr, u32 size) {
  std::memset(rec, 0, sizeof *rec);
  rec->m_pDevInfo = dev;
  rec->m_StartAdr = adr;
  rec->m_Size = size;
  rec->m_bCrc = 1;
  rec->m_bUniqId = 1;
  std::memcpy(rec->m_strUniqId, kUniqId, 7);
}

}  // namespace

// Device classes.

void BackupSram::init() {
  fill_record(&rec[0], &kxBackupDevInfo_BbBuSram, 0xC000, 0x10000);
  fill_record(&rec[1], &kxBackupDevInfo_BbBuSram, 0x1C000, 0x10000);
  std::memset(buffer, 0, sizeof buffer);
  m_modified = false;
}

int BackupSram::load(void* image, u32 size) {
  if (!image || size > kDataMax) return 1;
  if (kxBackupRecordReadDup(rec, buffer) != 0) return 1;
  // The image starts at byte 12 of the record, which is why kDataMax is 12 less than the buffer.
  // When the read fails, image is left as it was.
  std::memcpy(image, buffer + 12, size);
  return 0;
}

int BackupSram::save(const void* image, u32 size) {
  if (!image || size > kDataMax) return 2;
  std::memset(buffer, 0, sizeof buffer);
  std::memcpy(buffer + 12, image, size);
  return kxBackupRecordWriteDup(buffer, rec) == 0 ? 0 : 1;
}

void BackupEeprom::init() {
  fill_record(&rec[0], &kxBackupDevInfo_MbEeprom, 0x1000, 128);
  fill_record(&rec[1], &kxBackupDevInfo_MbEeprom, 0x1080, 128);
  std::memset(buffer, 0, sizeof buffer);
  m_modified = false;
}

int BackupEeprom::load(void* image, u32 size) {
  if (!image || size > kDataMax) return 1;
  if (kxBackupRecordReadDup_(rec, buffer) != 0) return 1;
  std::memcpy(image, buffer + 12, size);
  return 0;
}

int BackupEeprom::save(const void* image, u32 size) {
  if (!image || size > kDataMax) return 2;
  std::memset(buffer, 0, sizeof buffer);
  std::memcpy(buffer + 12, image, size);
  return kxBackupRecordWriteDup(buffer, rec) == 0 ? 0 : 1;
}

void BackupFile::init() {
  std::snprintf(name, sizeof name, "kzr.backup");
  m_modified = false;
}

int BackupFile::load(void* image, u32 size) {
  if (!image) return 2;
  push_debug_dir();
  FILE* f = open_debug_file(name, "rb");
  int r = 1;
  if (f) {
    r = std::fread(image, 1, size, f) == size ? 0 : 1;
    std::fclose(f);
  }
  pop_debug_dir();
  return r;
}

int BackupFile::save(const void* image, u32 size) {
  if (!image) return 2;
  push_debug_dir();
  FILE* f = open_debug_file(name, "wb");
  int r = 1;
  if (f) {
    bool ok = std::fwrite(image, 1, size, f) == size;
    // fclose stands first in the test so that the file is closed even after a short write; its
    // result counts because buffered data may fail only then.
    r = (std::fclose(f) == 0 && ok) ? 0 : 1;
  }
  pop_debug_dir();
  return r;
}

// Images.

const Ranking* get_ranking_default() {
  if (!ranking_default_ready) build_ranking_default();
  return &ranking_default;
}

// Order matters: the header CRC covers the two inner CRCs. The configuration's own crc is not
// renewed here.
void finish_backup_sram(BackupDataSram* d) {
  d->ranking.crc = calc_crc32(&d->ranking.score, int(sizeof d->ranking - 4));
  d->bookkeep.crc = calc_crc32(&d->bookkeep.LongestPlayTime, int(sizeof d->bookkeep - 4));
  build_header(&d->header, BACKUP_SRAM_SIZE);
}

void finish_backup_eeprom(BackupDataEeprom* d) { build_header(&d->header, BACKUP_EEPROM_SIZE); }

void make_default_backup_sram(BackupDataSram* d) {
  std::memset(d, 0, sizeof *d);
  set_config_default(&d->config);
  d->ranking = *get_ranking_default();
  finish_backup_sram(d);
}

void make_default_backup_eeprom(BackupDataEeprom* d) {
  std::memset(d, 0, sizeof *d);
  set_config_default(&d->config);
  finish_backup_eeprom(d);
}

// Gives -1 for null, 1 for version, 2 for size and 3 for CRC. The caller must have size bytes
// behind h, as the CRC runs over that length and not over h->size.
int check_backup_header(const BackupDataHeader* h, u32 size) {
  if (!h) return -1;
  if (h->version != BACKUP_VERSION) return 1;
  if (h->size != size) return 2;
  if (h->crc != image_crc(h, size)) return 3;
  return 0;
}

BackupWork* get_backup_work() { return &backup; }
void set_backup_sram_modified() { backup.sram_modified = true; }

void init_backup() {
  backup.sram.init();
  backup.eeprom.init();
  backup.file.init();
  backup.sram_modified = backup.eeprom_modified = false;
  backup.retry_wait = 0;
  make_default_backup_sram(&backup.data_sram);
  make_default_backup_eeprom(&backup.data_eeprom);

  BackupDataSram& s = backup.data_sram;
  bool sram_ok = backup.sram.load(&s, sizeof s) == 0 &&
                 check_backup_header(&s.header, BACKUP_SRAM_SIZE) == 0 && is_config_validate(&s.config) &&
                 ranking_ok(s.ranking) && bookkeep_ok(s.bookkeep);
  if (!sram_ok) {
    make_default_backup_sram(&s);
    backup.sram_modified = true;
  }

  BackupDataEeprom& e = backup.data_eeprom;
  bool ee_ok = backup.eeprom.load(&e, sizeof e) == 0 &&
               check_backup_header(&e.header, BACKUP_EEPROM_SIZE) == 0 && is_config_validate(&e.config);
  if (!ee_ok) {
    make_default_backup_eeprom(&e);
    if (sram_ok) {
      // A lost EEPROM image takes its configuration from a good SRAM image; only when both are bad
      // does the default stay. The header CRC must then be renewed.
      e.config = s.config;
      finish_backup_eeprom(&e);
    }
    backup.eeprom_modified = true;
  }

  // The EEPROM copy of the configuration is the master.
  s.config = e.config;

  // Written before the changes below, so those reach the devices only with a later write. A
  // failure leaves the flag set for ctrl_backup.
  if (backup.sram_modified) write_sram_image();
  if (backup.eeprom_modified) write_eeprom_image();

  s.config.network.comm_ifno = 0;
  e.config.network.comm_ifno = 0;

  int region = get_arcade_region_country();
  int country = region == 0 ? 0 : region == 1 ? 1 : 2;
  int language = get_default_language(country);
  // The copies are written as they stand by a later pass: their check value
  // follows the fields changed here, or the next start-up throws the whole
  // image away as bad.
  for (Configuration* c : {&s.config, &e.config}) {
    c->game.country = i8(country);
    c->game.language = i8(language);
    c->crc = calc_config_crc(c);
  }
  set_config(&s.config);
  set_country(country);
  set_language(language);
}

void dest_backup() {}
void load_backup() {}

// After a failure the next 60 passes only count down and the 61st writes again. Changes flagged in
// the meantime wait too.
void ctrl_backup() {
  if (backup.retry_wait > 0) {
    --backup.retry_wait;
    return;
  }
  // A failed write keeps its flag, so rankings and bookkeeping are tried
  // again a little later instead of being lost.
  bool failed = false;
  if (backup.sram_modified && write_sram_image() != 0) failed = true;
  if (backup.eeprom_modified && write_eeprom_image() != 0) failed = true;
  if (failed) backup.retry_wait = BACKUP_RETRY_PASSES;
}

// Stores the live configuration in both images. The second write is tried even if the first fails,
// and an SRAM error is returned ahead of an EEPROM one.
int save_backup() {
  Configuration c;
  get_config(&c);
  backup.data_sram.config = c;
  backup.data_eeprom.config = c;
  int rs = write_sram_image();
  int re = write_eeprom_image();
  return rs != 0 ? rs : re;
}

// Leaves the EEPROM copy as it is. init_backup takes the configuration from there, so a changed
// setting that has to last needs save_backup.
int save_user_backup() {
  get_config(&backup.data_sram.config);
  return write_sram_image();
}

// A negative mode resets both images, configuration included. Modes 0 and 3 clear ranking and
// bookkeeping, 1 only the ranking, 2 only the bookkeeping: with 1, bit 0 leaves the default
// ranking in place and the missing bit 1 brings the old bookkeeping back.
int clear_backup(int mode) {
  BackupDataSram& s = backup.data_sram;
  backup.data = s;  // the old image
  make_default_backup_sram(&s);
  if (mode < 0) {
    make_default_backup_eeprom(&backup.data_eeprom);
    int rs = write_sram_image();
    int re = write_eeprom_image();
    return rs != 0 ? rs : re;
  }
  s.config = backup.data.config;
  if (mode != 0) {
    if (!(mode & 1)) s.ranking = backup.data.ranking;
    if (!(mode & 2)) s.bookkeep = backup.data.bookkeep;
  }
  return save_user_backup();
}

int get_backup_bookkeep(Bookkeep* copy) {
  if (copy) *copy = backup.data_sram.bookkeep;
  return 0;
}

int get_backup_ranking(Ranking* copy) {
  if (copy) *copy = backup.data_sram.ranking;
  return 0;
}

int set_backup_ranking(const Ranking* r) {
  if (r) {
    backup.data_sram.ranking = *r;
    backup.sram_modified = true;
  }
  return 0;
}

// Inserting at 5 moves rows 5 to 18 down to 6 to 19, and the old row 19 is lost. A rank outside 0
// to 19 gives -1 and changes nothing.
int insert_ranking_score(RankingScore* table, int rank, const RankingScore* entry) {
  if (!table || !entry || rank < 0 || rank > 19) return -1;
  // Copied first because entry may point into table, whose rows are about to move.
  RankingScore e = *entry;
  std::memmove(&table[rank + 1], &table[rank], sizeof(RankingScore) * size_t(19 - rank));
  table[rank] = e;
  return rank;
}

// Closes the gap and refills the tail with default rows, returning the first refilled row. Say row
// 3 goes and player rows then fill 0 to 4, the last with 450000 points: p is 5, k stops at 6
// (400000, the first default below that), and rows 5 to 18 get defaults 6 to 19. Row 19 gets
// default 19 again.
int delete_ranking_score(RankingScore* table, int rank) {
  if (!table || rank < 0 || rank > 19) return -1;
  // Has to be read before the move, since the state belongs to the row being deleted.
  const RankingScore* defs =
      (table[rank].state & 1) ? get_ranking_default()->score : get_ranking_default()->score_team;
  std::memmove(&table[rank], &table[rank + 1], sizeof(RankingScore) * size_t(19 - rank));
  int p = rank;
  // Sets p just after the last row that is not a default entry. Row 19 is left out because the
  // move has left it stale.
  for (int i = rank; i <= 18; ++i)
    if (!(table[i].state & 0x80)) p = i + 1;
  int k = 0;
  if (p > 0) {
    for (k = 0; k < 20 && defs[k].points >= table[p - 1].points; ++k) {
    }
    if (k == 20) k = 0;
  }
  for (int i = p; i < 20; ++i, ++k) table[i] = defs[k < 20 ? k : 19];
  return p;
}
