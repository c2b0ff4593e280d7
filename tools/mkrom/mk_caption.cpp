// Voices the caption table names beyond the sound's voice list: a short
// chirp for each, so that every subtitled row can be heard in the game run.
#include <sys/stat.h>

#include "fixtures/sound_builder.h"
#include "mkrom.h"
#include "scene/caption.h"
#include "sound/stream.h"

namespace {

constexpr int kVoiceRate = 11025;

bool write_caption_voices(const std::string& root) {
  const std::string dir = root + "/rom/adx/voice";
  ::mkdir((root + "/rom/adx").c_str(), 0755);
  ::mkdir(dir.c_str(), 0755);
  const u32* list = nullptr;
  const int n = get_voice_code_list(&list);
  for (int i = 0; i < CAPTION_ROWS; ++i) {
    const u32 code = u32(caption_code_table[i]);
    bool listed = false;
    for (int k = 0; k < n && !listed; ++k) listed = list[k] == code;
    if (listed) continue;
    char name[16];
    get_voice_code_str(int(code), name, sizeof name);
    auto v = fixtures::synth_sweep(520.0, 390.0, 0.4, kVoiceRate, 7000);
    if (!fixtures::write_bytes(dir + "/" + name + ".adx", fixtures::build_adx(v, 1, kVoiceRate)))
      return false;
  }
  return true;
}

}  // namespace

MKROM_STEP(41, caption_voices, write_caption_voices);
