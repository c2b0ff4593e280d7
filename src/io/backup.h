// Backup images, records and ranking: the SRAM image (configuration,
// bookkeeping, rankings) and the EEPROM image (a second configuration copy),
// each kept twice on its device as CRC-guarded records.
#pragma once
#include <cstddef>

#include "core/config.h"
#include "core/types.h"
#include "kxlib/kx_backup.h"

// Changing this makes check_backup_header refuse stored images, and init_backup then falls back as
// for a bad image.
constexpr u32 BACKUP_VERSION = 1007;
constexpr u32 BACKUP_SRAM_SIZE = 16384;
constexpr u32 BACKUP_EEPROM_SIZE = 60;

// Stands at the front of both images. image_crc steps over it, so its size of 20 is part of the
// stored format.
struct BackupDataHeader {
  char magic[4];  // "KZRX"
  u32 stamp;
  u32 size;
  u32 version;
  u32 crc;  // calc_crc32 of bytes 20 .. size-1
};

struct BkStageScore {
  u32 ScoreCount;
  u32 StageClearCount;
  float PointsAverage;
  u32 FirstContinueCount;
  u32 ContinueCount;
  u32 NoContinueCount;
  float KalderCountAveStage;
  u32 Vital13Count;
  u32 FirstContinueCountForStyle[5];
  u32 ScoreCountByPlaneStar[15];
  float PointsAverageByPlaneStar[15];
};

// crc must stay first, because its range starts at LongestPlayTime and runs to the end of the
// struct. StageScore ends at 280 + 21 * 172 = 3892, and reserve fills the rest up to 8196.
struct Bookkeep {
  u32 crc;
  u32 LongestPlayTime;
  u32 ShortestPlayTime;
  u32 TotalPlayTime;
  float AveragePlayTime;
  u32 HighestPoints;
  u32 LowestPoints;
  u32 TotalPowerOnTime;
  u32 TotalGameTime;
  u32 NumberOfGames;
  u32 NumberOfStart;
  u32 NumberOfJoinGames;
  u32 NumberOfContinue;
  u32 NumberOfContinueGames[10];
  u32 NumberOfTeamGames;
  u32 PlayTimeHistogram[31];
  u32 NumberOfClear;
  float NumberOfContinueAveragge;
  u32 NumberOfClearContinueTotal;
  u32 NumberOfClearContinueMin;
  float NumberOfClearContinueAve;
  u32 EmergencyCount;
  u32 SensorStopCount;
  u32 SensorRespondCount;
  float RollingCountAverage;
  float KalderCountAverage;
  float ComboCountAverage[5];
  BkStageScore StageScore[21];
  // Space for a new field comes out of here, so that the record stays 8196 bytes and the ranking
  // keeps its offset in the image.
  u32 reserve[1076];
};

// In the default tables a single entry fills name[0] and machine[0], and a team entry the second
// ones too. The fields add up to 40 bytes without padding, which keeps stray bytes out of the CRC.
struct RankingScore {
  char name[2][8];
  u32 points;
  u8 state;  // bit 0 single, bit 1 team, bit 7 default entry
  i8 honor_num;
  i8 honor[8];
  u8 machine[2];
  u32 downed;
  u32 time;
};

struct Ranking {
  u32 crc;
  RankingScore score[20];
  RankingScore score_team[20];
};

// 20 + 40 + 8196 + 1604 + 6524 = 16384. Growth in one member has to be taken from reserved.
struct BackupDataSram {
  BackupDataHeader header;
  Configuration config;
  Bookkeep bookkeep;
  Ranking ranking;
  u8 reserved[6524];
};

struct BackupDataEeprom {
  BackupDataHeader header;
  Configuration config;
};

// The structs go to the devices byte for byte, so after a change of size or offset, images already
// stored would be misread.
static_assert(sizeof(BackupDataHeader) == 20, "header");
static_assert(sizeof(BkStageScore) == 172, "stage score");
static_assert(sizeof(Bookkeep) == 8196, "bookkeeping record");
static_assert(sizeof(RankingScore) == 40, "ranking entry");
static_assert(sizeof(Ranking) == 1604, "ranking record");
static_assert(sizeof(BackupDataSram) == BACKUP_SRAM_SIZE, "SRAM image");
static_assert(sizeof(BackupDataEeprom) == BACKUP_EEPROM_SIZE, "EEPROM image");
static_assert(offsetof(BackupDataSram, bookkeep) == 60 && offsetof(BackupDataSram, ranking) == 8256,
              "layout");
static_assert(offsetof(Bookkeep, PlayTimeHistogram) == 96 && offsetof(Bookkeep, StageScore) == 280, "layout");

// Per-game accumulators of the bookkeeping statistics.
struct BookkeepWork {
  bool updated;
  u32 rolling_count_total;
  u32 kalder_count_total;
  u32 kalder_count_split;
  u32 combo_count_total[5];
  bool first_continue;
  bool is_continued[21];
  bool vital33percent;
  u32 continue_count;
  bool team_play;
  bool join_play;
  u32 defeated_total;
  u32 defeated_last;
  u32 stage_count;
  i32 continue_stage;
  u32 game_count;
  u32 number_of_clear;
};

// init must come first, as it fills the rec entries that load and save depend on. Both go through
// buffer, so its contents last only until the next call.
class BackupSram {
 public:
  static constexpr u32 kDataMax = 65524;
  void init();
  int load(void* image, u32 size);
  int save(const void* image, u32 size);
  KX_BACKUP_RECORD rec[2];
  alignas(4) u8 buffer[65536];
  bool m_modified;
};

class BackupEeprom {
 public:
  // 128 - 12; the 60-byte image fits with 56 bytes to spare.
  static constexpr u32 kDataMax = 116;
  void init();
  int load(void* image, u32 size);
  int save(const void* image, u32 size);
  KX_BACKUP_RECORD rec[2];
  alignas(4) u8 buffer[128];
  bool m_modified;
};

// Plain-file counterpart of the two device classes, opened through the debug file functions. It
// stores one copy and adds no check value.
class BackupFile {
 public:
  void init();
  int load(void* image, u32 size);
  int save(const void* image, u32 size);
  char name[32];
  bool m_modified;
};

struct BackupWork {
  BackupDataSram data_sram;
  BackupDataEeprom data_eeprom;
  // Scratch copy: clear_backup keeps the old SRAM image here while the defaults are built over
  // data_sram.
  BackupDataSram data;
  BackupSram sram;
  BackupEeprom eeprom;
  BackupFile file;
  u32 power_on_timer_last;
  bool sram_modified;
  bool eeprom_modified;
  BookkeepWork bookkeep_work;
  int retry_wait;  // control passes until a failed write is tried again
};

void init_backup();
void dest_backup();
void ctrl_backup();
void load_backup();
int save_backup();
int save_user_backup();
int clear_backup(int mode);
int check_backup_header(const BackupDataHeader* header, u32 size);
int get_backup_bookkeep(Bookkeep* copy);
int get_backup_ranking(Ranking* copy);
int set_backup_ranking(const Ranking* ranking);

// This and delete_ranking_score expect a table of 20 rows, with rank counted from 0.
int insert_ranking_score(RankingScore* table, int rank, const RankingScore* entry);
int delete_ranking_score(RankingScore* table, int rank);
const Ranking* get_ranking_default();

// The work record (bookkeeping statistics and tests).
BackupWork* get_backup_work();
// Needed after a direct change to data_sram through get_backup_work, or ctrl_backup has no sign
// that it must write.
void set_backup_sram_modified();
// Builds the default images (tests and the placeholder data builder).
void make_default_backup_sram(BackupDataSram* image);
void make_default_backup_eeprom(BackupDataEeprom* image);
// Recomputes the ranking and bookkeeping CRCs and the header of an image.
void finish_backup_sram(BackupDataSram* image);
void finish_backup_eeprom(BackupDataEeprom* image);
// Passes between retries of a failed write.
constexpr int BACKUP_RETRY_PASSES = 60;
