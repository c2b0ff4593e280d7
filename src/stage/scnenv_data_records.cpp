// The 29 environment records. The default record and the first sea stage are
// the tuned ones; the others are placeholder art built from one table of
// switches and a palette per time zone.
#include "stage/scnenv_data.h"

namespace {

// Passed as the fog type. Placeholder records change fog enable, range and colour but not the
// type, so they keep this one from the default record.
constexpr i32 FOG_LINEAR = 0x2601;

// Starts from an empty LightParam{}, so the fields a directional light does not set here hold no
// stray values.
LightParam directional(const Vector3f& dir, const ColorV& dif, const ColorV& spc, const ColorV& sky,
                       const ColorV& gnd) {
  LightParam p{};
  p.type = LIGHTTYPE_DIRECTIONAL;
  p.direction = dir;
  p.diffuse = dif;
  p.specular = spc;
  p.sky_color = sky;
  p.ground_color = gnd;
  return p;
}

// Slots past the list's end stay zero with the end id.
void end_lights(ScnEnv* e, int count) {
  // With a count of 6, slots 6 up to SCNENV_LIGHT_MAX - 1 are cleared; a count equal to the
  // maximum changes nothing.
  for (int i = count; i < SCNENV_LIGHT_MAX; ++i) {
    e->lit[i] = LightData{};
    // Clearing alone is not enough, because id 0 is a real light (slot 0 of each record); the end
    // id has to be written after it.
    e->lit[i].id = LIGHT_ID_NON;
  }
}

// The base of the other records too: make_sea01 and make_placeholder both copy it and then
// override parts. A value changed here therefore reaches each record that does not set that value
// itself.
ScnEnv make_default() {
  ScnEnv e{};
  const Vector3f dir(-0.5f, 0.5f, -0.5f);
  const ColorV white{1, 1, 1, 1}, spc{1, 1, 1, 0}, gnd{0.4f, 0.4f, 0.4f, 0}, black{0, 0, 0, 0};
  for (int id = 0; id < 6; ++id) {
    // Light 4 gets a sky colour of 0.5, the other lit ones 0.6. The shadow light ignores it and is
    // black in each colour, so it adds no light.
    const ColorV sky{id == 4 ? 0.5f : 0.6f, id == 4 ? 0.5f : 0.6f, id == 4 ? 0.5f : 0.6f, 0};
    e.lit[id].id = id;
    e.lit[id].param = id == LIGHT_ID_SHADOW ? directional(dir, black, black, black, black)
                                            : directional(dir, white, spc, sky, gnd);
  }
  end_lights(&e, 6);
  e.fog = FogData{0, FOG_LINEAR, {1, 1, 1, 1}, 0.0f, 10000.0f, 0.0f};
  e.scat = ScatData{1, 0.05f, 0.975f, 0.5f, 0.25f};
  // Fixed gain 1; sun, object and effect exposure parts off.
  e.gain = GainCtrlData{0,    1.1f, 0.75f, 0.2f, 2.0f, 1.0f,  // automatic off, target, average, gain range, fixed
                        1.0f, 1.0f, 1.0f,  1.0f, 1.0f, 1.0f,  // intensity factors
                        GainCtrlSun{0, 11.5f, 40.0f, 2.0f, 0.22f, 0.4f},
                        GainCtrlExp{0, 30000, 1, 2.0f, 0.0f, 0.5f, 0.5f, 1.0f, 1.0f},
                        GainCtrlExp{0, 30000, 1, 2.5f, 0.0f, 0.5f, 0.5f, 1.0f, 1.0f},
                        GainCtrlKalder{0.5f}};
  e.shadow = ShadowData{LIGHT_ID_PLAYER, 0.0f, 0.0f, 0.0f, 6, 10.0f};
  e.lensf = LensfData{1, 0, 1.4f, 0.7f, Vector3f(0, 0, -1)};
  e.cloud = ProjShadowData{0, 5000.0f, Vector3f(0, 1, 0), Vector3f(0, 0, -7.5f)};
  e.etc = ScnEnvEtcData{0, 0, 0.5f};
  return e;
}

// What the first sea stage leaves unsaid comes from the default record.
ScnEnv make_sea01() {
  // Fields not assigned below keep their default value, such as the cloud shadow and the specular,
  // sky and ground colours of the lights.
  ScnEnv e = make_default();
  const Vector3f dir(-0.5f, 0.5f, -1.0f);
  // Diffuse colours spread from the dimmest to the brightest light.
  const float dif[6][2] = {{1.0f, 1.1f}, {1.6f, 1.82f}, {1.3f, 1.46f}, {0, 0}, {1.15f, 1.28f}, {1.45f, 1.64f}};
  // Each row of dif holds one value for red and green and a slightly higher one for blue: {1.6f,
  // 1.82f} becomes the colour 1.6, 1.6, 1.82. The shadow light is skipped and stays black, but
  // still gets the new direction.
  for (int id = 0; id < 6; ++id) {
    LightParam& p = e.lit[id].param;
    p.direction = id == LIGHT_ID_ENEMY ? Vector3f(-0.5f, 0.6f, -1.0f) : dir;
    if (id != LIGHT_ID_SHADOW) p.diffuse = ColorV{dif[id][0], dif[id][0], dif[id][1], 1};
  }
  e.fog = FogData{1, FOG_LINEAR, {1.0f, 1.1f, 1.2f, 0.6f}, 15000.0f, 50000.0f, 0.0f};
  e.scat = ScatData{1, 0.016f, 0.98f, 0.5f, 0.055f};
  // An alias of e.gain, not a copy. The new GainCtrlData is complete before it is assigned, so d
  // still reads the default values there; assigning member by member would read fields already
  // overwritten.
  const GainCtrlData& d = e.gain;
  e.gain = GainCtrlData{1,    0.9f, 0.9f, 0.6f, 1.5f, d.manual_ctrl,  // automatic on
                        1.0f, 1.0f, 5.0f, 1.0f, 1.0f, 1.0f,  // intensity factors, strong specular
                        GainCtrlSun{1, 10.0f, 40.0f, 2.4f, 0.8f, 0.6f},
                        GainCtrlExp{1, d.oso.pixel_max, d.oso.pixel_min, d.oso.scale_max, d.oso.scale_min,
                                    d.oso.time_adapt, d.oso.time_fade, d.oso.time_total, d.oso.time_const},
                        GainCtrlExp{1, 30000, 3000, 2.5f, 1.0f, d.efc.time_adapt, d.efc.time_fade,
                                    d.efc.time_total, d.efc.time_const},
                        GainCtrlKalder{1.2f}};
  e.shadow = ShadowData{LIGHT_ID_PLAYER, 1.0f, 0.6f, 1.0f, 6, 10.0f};
  e.lensf.scale = 2.0f;
  e.lensf.alpha = 0.8f;
  e.lensf.dir = Vector3f(-0.55f, 0.55f, -1.0f);
  e.etc = ScnEnvEtcData{1, 0, 0.5f};
  return e;
}

// PLACEHOLDER art data: the switches of each record are fixed; the colours,
// directions and the choice of records whose shadow light is black are ours.
enum LightSet { L6, L16, LSEL };  // ids 0-5, 0-15, or 0-5 and 16-27
// One row holds what differs between placeholder records; make_placeholder takes the rest from the
// default record and the palette of the row's time zone.
struct Placeholder {
  ScnEnvID id;
  ScnEnvTimezone tz;
  LightSet lights;
  LightID shadow;
  // When false, the range is still copied into the record but the fog is disabled.
  bool fog;
  float fog_start, fog_end;
  // auto_exp also replaces the target, average and range of the gain, not just the automatic flag.
  bool lensf, auto_exp;
  i32 water;
  u32 fresnel;
  float msl_fire_alpha;
  // True makes the shadow light black, as in the default record; false gives it the palette
  // colours like the other lights.
  bool black_shadow_light;
};
constexpr ScnEnvTimezone DAY = SCN_ENV_TIMEZONE_DAY, NIGHT = SCN_ENV_TIMEZONE_NIGHT,
                         TWILIGHT = SCN_ENV_TIMEZONE_TWILIGHT, MORNING = SCN_ENV_TIMEZONE_MORNING;
// 27 rows, which with the default and the first sea stage fill all 29 ids. Row order is free
// because build_records stores by id, but each id needs exactly one row: a missing one leaves an
// empty record, and a repeated one overwrites the earlier. As an example, the desert row means
// day, lights 0-5, shadow light 1, fog from 10000 to 45000, lens flare and automatic exposure on,
// water 0, fresnel 2.
const Placeholder placeholder[] = {
    {SCNENV_ID_VLY01, MORNING, L6, 3, true, 0, 7500, true, false, 1, 0, 0.5f, false},
    {SCNENV_ID_VLY02, DAY, L6, 3, true, 1500, 10000, true, false, 1, 0, 0.5f, false},
    {SCNENV_ID_CLD01, DAY, L6, 3, true, 7500, 45000, true, false, 0, 0, 0.5f, false},
    {SCNENV_ID_MOUNT, DAY, L6, 3, true, 4750, 47500, true, false, 0, 0, 1.0f, true},
    {SCNENV_ID_ICE01, DAY, L16, 3, false, 0, 10000, false, false, 1, 1, 0.5f, false},
    {SCNENV_ID_DESERT, DAY, L6, 1, true, 10000, 45000, true, true, 0, 2, 0.5f, true},
    {SCNENV_ID_CYN01, DAY, L6, 1, true, 3000, 15000, true, false, 0, 1, 0.5f, true},
    {SCNENV_ID_CYN02, NIGHT, L6, 1, true, 0, 5000, true, false, 0, 1, 0.0f, true},
    {SCNENV_ID_ICE02, NIGHT, L6, 3, true, 7500, 45000, false, false, 1, 0, 0.5f, false},
    {SCNENV_ID_IND01, DAY, L6, 3, true, 10000, 35000, true, false, 0, 1, 0.5f, false},
    {SCNENV_ID_VLC01, NIGHT, L6, 3, true, 18000, 47500, false, false, 1, 1, 0.5f, false},
    {SCNENV_ID_CTY01, NIGHT, L6, 1, true, 10000, 45000, true, false, 1, 1, 0.5f, true},
    {SCNENV_ID_EUR01, DAY, L6, 3, true, 10000, 50000, true, false, 1, 2, 0.5f, false},
    {SCNENV_ID_CLD02, TWILIGHT, L6, 3, true, 25000, 45000, true, false, 0, 0, 0.5f, false},
    {SCNENV_ID_SEA02, TWILIGHT, L6, 3, true, 12000, 45000, true, true, 1, 2, 0.5f, false},
    {SCNENV_ID_MCH01, DAY, L6, 3, true, 0, 4000, false, false, 0, 1, 0.5f, false},
    {SCNENV_ID_PRL01, DAY, L6, 1, true, 15000, 40000, true, true, 1, 2, 0.5f, true},
    {SCNENV_ID_SNW01, DAY, L6, 3, true, 5500, 47500, true, false, 0, 0, 1.0f, true},
    {SCNENV_ID_BSE01, TWILIGHT, L6, 1, true, 1000, 3500, true, false, 1, 0, 0.5f, true},
    {SCNENV_ID_BSE02, MORNING, L16, 3, false, 0, 10000, false, false, 1, 1, 0.5f, false},
    {SCNENV_ID_BSE03, TWILIGHT, L16, 3, true, 1500, 10000, true, false, 1, 1, 0.5f, false},
    {SCNENV_ID_KUB03, TWILIGHT, L6, 1, true, 0, 25000, true, false, 1, 0, 0.5f, true},
    {SCNENV_ID_OTHER_STAGE, DAY, L6, 1, true, 15000, 40000, true, true, 0, 0, 0.5f, true},
    {SCNENV_ID_ADV_SEA00, DAY, L6, 1, true, 0, 33330, true, true, 1, 4, 0.5f, true},
    {SCNENV_ID_ADV_SEA01, DAY, L6, 3, true, 3500, 30000, true, true, 1, 0, 0.5f, false},
    {SCNENV_ID_ADV_RANKING, DAY, L6, 1, true, 17500, 47500, true, true, 1, 2, 0.5f, true},
    {SCNENV_ID_SELECTOR, DAY, LSEL, 3, false, 0, 10000, true, true, 0, 3, 0.5f, true},
};

// Day white, morning pale, twilight orange, night dim blue.
struct Palette {
  Vector3f dir;
  ColorV dif, sky, gnd, fog;
};
// Indexed by ScnEnvTimezone, so the rows must stay in the order day, night, twilight, morning,
// which is not the order named above.
const Palette palette[4] = {
    {Vector3f(-0.5f, 0.5f, -0.5f), {1.0f, 1.0f, 1.0f, 1}, {0.6f, 0.6f, 0.6f, 0}, {0.4f, 0.4f, 0.4f, 0},
     {0.85f, 0.9f, 1.0f, 1}},
    {Vector3f(-0.3f, 0.7f, -0.3f), {0.25f, 0.3f, 0.5f, 1}, {0.1f, 0.12f, 0.2f, 0}, {0.05f, 0.05f, 0.1f, 0},
     {0.1f, 0.12f, 0.2f, 1}},
    {Vector3f(-0.9f, 0.15f, -0.4f), {1.0f, 0.55f, 0.25f, 1}, {0.5f, 0.35f, 0.3f, 0}, {0.3f, 0.2f, 0.15f, 0},
     {0.9f, 0.55f, 0.35f, 1}},
    {Vector3f(-0.8f, 0.25f, -0.5f), {1.0f, 0.95f, 0.85f, 1}, {0.55f, 0.55f, 0.6f, 0}, {0.35f, 0.35f, 0.35f, 0},
     {0.9f, 0.9f, 0.85f, 1}},
};

ScnEnv make_placeholder(const Placeholder& r) {
  ScnEnv e = make_default();
  const Palette& pal = palette[r.tz];
  const ColorV spc{1, 1, 1, 0}, black{0, 0, 0, 0};
  // Next free slot, and at the end the light count: 6 for L6, 16 for L16, 18 for LSEL.
  // SCNENV_LIGHT_MAX must not be smaller than the largest of these.
  int n = 0;
  // Appends at slot n, so slot and id can differ: in an LSEL record, id 16 sits in slot 6.
  auto add = [&](LightID id) {
    e.lit[n].id = id;
    e.lit[n].param = id == LIGHT_ID_SHADOW && r.black_shadow_light
                         ? directional(pal.dir, black, black, black, black)
                         : directional(pal.dir, pal.dif, spc, pal.sky, pal.gnd);
    ++n;
  };
  for (LightID id = 0; id < 6; ++id) add(id);
  if (r.lights == L16)
    for (LightID id = LIGHT_ID_PL_SECT0; id <= LIGHT_ID_EN_SECT4; ++id) add(id);
  if (r.lights == LSEL)
    for (LightID id = LIGHT_ID_PL_F14; id <= LIGHT_ID_PL_F15_WTR; ++id) add(id);
  // Has to follow the last add, since it clears from slot n onwards.
  end_lights(&e, n);
  e.fog.enable = r.fog;
  e.fog.start = r.fog_start;
  e.fog.end = r.fog_end;
  e.fog.color[0] = pal.fog.r;
  e.fog.color[1] = pal.fog.g;
  e.fog.color[2] = pal.fog.b;
  e.fog.color[3] = pal.fog.a;
  e.gain.auto_ctrl_flag = r.auto_exp;
  // Automatic exposure steers as on the tuned sea stage: the default
  // record's range (up to a gain of 2) washes a bright view out.
  if (r.auto_exp) {
    // Only these four values are taken: 0.9, 0.9, 0.6 and 1.5 replace 1.1, 0.75, 0.2 and 2.0. The
    // intensity factors and the sun, object and effect parts stay as in the default record.
    const GainCtrlData tuned = make_sea01().gain;
    e.gain.target = tuned.target;
    e.gain.average = tuned.average;
    e.gain.gain_min = tuned.gain_min;
    e.gain.gain_max = tuned.gain_max;
  }
  e.shadow = ShadowData{r.shadow, 1.0f, 0.6f, 1.0f, 6, 10.0f};
  // The flare's scale of 1.4 and alpha of 0.7 stay from the default record; only the switch and
  // the direction change.
  e.lensf.enable = r.lensf;
  e.lensf.dir = Vector3f(pal.dir.x, pal.dir.y, pal.dir.z);
  e.etc = ScnEnvEtcData{r.water, r.fresnel, r.msl_fire_alpha};
  return e;
}

// A function cannot return an array, so the struct lets build_records hand back the whole table by
// value.
struct Records {
  ScnEnvTbl t[SCNENV_ID_MAX];
};
Records build_records() {
  Records out{};
  out.t[SCNENV_ID_DEFAULT] = ScnEnvTbl{SCNENV_ID_DEFAULT, SCN_ENV_TIMEZONE_DAY, make_default()};
  out.t[SCNENV_ID_SEA01] = ScnEnvTbl{SCNENV_ID_SEA01, SCN_ENV_TIMEZONE_DAY, make_sea01()};
  // The time zone goes into the low 2 bits of the flag, so a Placeholder's tz must stay within 0
  // to 3; it also indexes the palette.
  for (const Placeholder& r : placeholder) out.t[r.id] = ScnEnvTbl{r.id, ScnEnvFlag(r.tz), make_placeholder(r)};
  return out;
}
// Must stay below placeholder and palette, because objects in one source file are initialised from
// top to bottom and build_records reads both. Static initialisers in other source files cannot
// count on it being filled yet.
const Records records = build_records();

}  // namespace

// Built by the static initializer, before main, and never changed.
const ScnEnvTbl (&scnenv_data_id_table)[SCNENV_ID_MAX] = records.t;
