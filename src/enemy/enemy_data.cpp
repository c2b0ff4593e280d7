#include "enemy/enemy_data.h"

#include <set>

#include "core/file.h"
#include "core/prjutil.h"
#include "debug/eneset.h"

namespace {

// The loaded file: the buffer and its checked view (invalid when missing or bad).
struct EneDatFile {
  void* buf = nullptr;
  prj::DataImage img;
  int nb_scn = 0;
};
EneDatFile ene_dat_header;

// One pass over a whole image. Shared arrays are legal (several scenes may
// name one cut array, several cuts one record array, several records one
// action array); each is checked once and read as often as it is named.
class EneDatChecker {
 public:
  explicit EneDatChecker(const prj::DataImage& img) : img_(img) {}
  const char* why() const { return why_; }

  int run() {
    const EneDatHeader* h = img_.at<EneDatHeader>(0);
    if (!h) return fail("no header");
    if (h->enescn == 0) return 0;
    for (u64 off = h->enescn, n = 0;; off += sizeof(EneScn), ++n) {
      i32 flag;
      if (!img_.check(off, 1, 4, 4) || !img_.read(off, &flag)) return fail("scene table open");
      if (flag == -1) return int(n);
      const EneScn* s = img_.at<EneScn>(off);
      if (!s) return fail("scene cut");
      if (s->data && !cuts(s->data)) return -1;
    }
  }

 private:
  int fail(const char* what) {
    why_ = what;
    return -1;
  }
  // Walks an array of records of size elem whose first word -1 ends it.
  template <class T, class Fn>
  bool walk(u32 off, std::set<u32>* seen, const char* what, Fn each) {
    if (!seen->insert(off).second) return true;
    for (u64 p = off;; p += sizeof(T)) {
      i32 flag;
      if (!img_.check(p, 1, 4, 4) || !img_.read(p, &flag)) return fail(what) == 0;
      if (flag == -1) return true;
      const T* r = img_.at<T>(p);
      if (!r) return fail(what) == 0;
      if (!each(*r)) return false;
    }
  }
  bool cuts(u32 off) {
    return walk<EneCut>(off, &cut_seen_, "cut array",
                        [this](const EneCut& c) { return c.data == 0 || dats(c.data); });
  }
  bool dats(u32 off) {
    return walk<EneDat>(off, &dat_seen_, "record array",
                        [this](const EneDat& d) { return d.act == 0 || acts(d.act); });
  }
  bool acts(u32 off) {
    return walk<EneAct>(off, &act_seen_, "action array", [](const EneAct&) { return true; });
  }

  const prj::DataImage& img_;
  std::set<u32> cut_seen_, dat_seen_, act_seen_;
  const char* why_ = "";
};

// Count of T records before the terminator at off (the image was checked).
template <class T>
int count_to_end(const prj::DataImage* img, u32 off) {
  int n = 0;
  for (const T* r = img->at<T>(off); r && r->flag != -1; r = img->at<T>(off + u64(++n) * sizeof(T))) {
  }
  return n;
}

}  // namespace

// ---- Scene view.

const EneCut* EneScnView::cut(int k) const {
  const EneScn* s = valid() ? img_->at<EneScn>(off_) : nullptr;
  if (!s || !s->data || k < 0 || k > cut_count()) return nullptr;
  // A terminator that is the image's last word is not whole: null, read as the end.
  return img_->at<EneCut>(s->data + u64(k) * sizeof(EneCut));
}

int EneScnView::cut_count() const {
  const EneScn* s = valid() ? img_->at<EneScn>(off_) : nullptr;
  if (!s || !s->data) return 0;
  int n = 0;
  for (u64 p = s->data;; p += sizeof(EneCut), ++n) {
    i32 flag;
    if (!img_->read(p, &flag) || flag == -1) return n;
  }
}

const EneDat* EneScnView::dat(const EneCut* c, int j) const {
  if (!c || !c->data || c->flag == -1 || j < 0 || j >= dat_count(c)) return nullptr;
  return img_->at<EneDat>(c->data + u64(j) * sizeof(EneDat));
}

int EneScnView::dat_count(const EneCut* c) const {
  if (!valid() || !c || !c->data || c->flag == -1) return 0;
  return count_to_end<EneDat>(img_, c->data);
}

const EneAct* EneScnView::act(const EneDat* d) const {
  if (!valid() || !d || !d->act) return nullptr;
  i32 cmd;
  if (!img_->read(d->act, &cmd) || cmd == -1) return nullptr;
  return img_->at<EneAct>(d->act);
}

int check_enedat_image(const prj::DataImage& img, const char** why) {
  EneDatChecker c(img);
  const int n = c.run();
  if (why) *why = c.why();
  return n;
}

EneScnView get_enedat_scene(const prj::DataImage& img, int n) {
  const EneDatHeader* h = img.at<EneDatHeader>(0);
  if (!h || !h->enescn || n < 0) return EneScnView();
  return EneScnView(&img, u32(h->enescn + u64(n) * sizeof(EneScn)));
}

// ---- The file.

void load_enedat() {
  free_enedat();
  void* buf = read_file("rom/enedat.bin");
  if (!buf) return;
  const prj::DataImage img(buf, get_last_file_size());
  const char* why = "";
  const int n = check_enedat_image(img, &why);
  if (n < 0) {
    // A bad file counts as missing.
    prj_tracef("rom/enedat.bin refused (%s)\n", why);
    free_file(buf);
    return;
  }
  ene_dat_header.buf = buf;
  ene_dat_header.img = img;
  ene_dat_header.nb_scn = n;
}

void free_enedat() {
  if (ene_dat_header.buf) free_file(ene_dat_header.buf);
  ene_dat_header = EneDatFile{};
}

EneScnView get_ene_scn(int stage) {
  stage = stage < 0 ? 0 : stage >= ENE_STAGE_NUM ? ENE_STAGE_NUM - 1 : stage;
  const EneScnView pack = enepack_get_scn_with_stg(stage);
  if (pack) return pack;
  if (stage >= ene_dat_header.nb_scn) return EneScnView();
  return get_enedat_scene(ene_dat_header.img, stage);
}
