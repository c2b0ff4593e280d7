// The arcade board's per-frame work on the stand-ins: one JVS request and
// answer for a node, the answer decode alone, and a backup record pair check.
// Targets (CPU time): the exchange within 1 % of the 15 ms receive bound, the
// decode within 10 us, the 64 KiB record check at 1 GB/s (65 us) or faster.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_target.h"
#include "fixtures/backup_builder.h"
#include "fixtures/jvs_builder.h"
#include "kxlib/kx_backup.h"
#include "kxlib/kx_jvs.h"
#include "kxlib/kx_lib.h"

namespace {

void standard_request(KX_JVS_REQ* req) {
  u8 out = 0;
  kxJvspClearPacket(req, 1);
  kxJvspReqSwInput(req, 2, 2);
  kxJvspReqAnalogInput(req, 8);
  kxJvspReqCoinInput(req, 2);
  kxJvspReqGeneralOutput1(req, 1, &out);
}

// The frame's bus exchange must stay far below the 15 ms receive bound.
void BM_jvs_frame_exchange(benchmark::State& st) {
  fixtures::BoardEnv env;
  env.reset(1);
  kxJvsSetResetPause(1000);
  kxLibInit(nullptr);
  if (kxJvsInit() != 0) {
    st.SkipWithError("no bus");
    return;
  }
  KX_JVS_REQ req;
  KX_JVS_ACK ack;
  for (auto _ : st) {
    standard_request(&req);
    kxJvsSendRequest(&req);
    int r = kxJvsRecvAcknowledge(&req, &ack);
    benchmark::DoNotOptimize(r);
  }
  kxJvsExit();
  kxLibExit();
}
BENCHMARK(BM_jvs_frame_exchange);

void BM_jvs_decode(benchmark::State& st) {
  KX_JVS_REQ req;
  standard_request(&req);
  const u8 sw[2][2] = {{0x80, 0}, {0, 0}};
  const u16 an[8] = {};
  std::vector<u8> f = fixtures::jvs_standard_answer(0, sw, an, {1, 2});
  KX_JVS_ACK ack;
  for (auto _ : st) {
    std::memcpy(ack.Packet, f.data(), f.size());
    ack.PacketLen = u32(f.size());
    int r = kxJvsDecodeAcknowledge(&req, &ack);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_jvs_decode);

// Start-up checks the 64 KiB SRAM record's CRC.
void BM_backup_record_check(benchmark::State& st) {
  kxBackupInit();
  BackupDataSram s = fixtures::sram_image(1);
  std::vector<u8> r = fixtures::backup_record(&s, sizeof s, fixtures::kSramRecord, fixtures::kBackupId);
  KX_BACKUP_RECORD rec = {&kxBackupDevInfo_BbBuSram, 0, fixtures::kSramRecord, 1, 1, {}};
  std::memcpy(rec.m_strUniqId, fixtures::kBackupId, 7);
  for (auto _ : st) {
    int v = kxBackupRecordCheckValid(&rec, r.data());
    benchmark::DoNotOptimize(v);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * fixtures::kSramRecord);
}
BENCHMARK(BM_backup_record_check);

}  // namespace

int main(int argc, char** argv) {
  return bench::run_with_targets(argc, argv,
                                 {{"BM_jvs_frame_exchange", 150000, "ns"},
                                  {"BM_jvs_decode", 10000, "ns"},
                                  {"BM_backup_record_check", 65000, "ns"}});
}
