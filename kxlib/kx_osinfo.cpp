/*
 * Collects machine and network facts from /proc, configuration files, system tools and the
 * baseboard, and starts, stops and reconfigures DHCP and the address of eth0. Text is cut up by
 * lines_of and field, and addresses and process ids must then pass a strict parser.
 * kxOsinfoGetDhcpStatusEth0Ex derives the client's state from the process list and the pid file,
 * and that state steers stop_client and kxOsinfoGetParamByDhcp. Reading commands go through
 * platform::run_query, changing ones through run_setup or spawn_setup, and files are opened by the
 * path platform::sys_file returns.
 */
#include "kxlib/kx_osinfo.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "kxlib/kx_lib.h"
#include "platform/sysroot.h"

namespace {

int g_debug = 0;
// Replaces usleep in pause_us when set; null brings usleep back.
void (*g_sleep)(u32) = nullptr;

void pause_us(u32 us) {
  if (g_sleep)
    g_sleep(us);
  else
    usleep(us);
}

void dbg(const char* fmt, const char* a, const char* b = "") {
  if (g_debug > 0) std::fprintf(stderr, fmt, a, b);
}

// Programs by absolute path.
const char kPgrep[] = "/usr/bin/pgrep";
const char kBusybox[] = "/bin/busybox";
const char kDhcpcd[] = "/sbin/dhcpcd";
const char kIfconfig[] = "/sbin/ifconfig";
const char kRoute[] = "/sbin/route";
const char kLspci[] = "/sbin/lspci";
const char kKill[] = "/bin/kill";

// Splits at newlines and keeps blank lines, but a final newline adds no extra entry: "a\nb\n"
// gives two lines. Empty text gives an empty vector, so callers test for that before taking the
// first line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    if (j == std::string::npos) j = text.size();
    v.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return v;
}

// Returns an empty string when the line has fewer than n fields; the address and pid parsers both
// reject that, so a short line cannot pass as a value.
std::string field(const std::string& line, int n) {
  std::string out;
  return awk(n, line.c_str(), &out) == 0 ? out : std::string();
}

// Reads until fread returns nothing instead of asking for the size, since /proc files report a
// size of zero. The text is capped at 1 MiB. If the file cannot be opened, out keeps its old
// content.
bool read_text(const char* abs, std::string* out) {
  std::string p = platform::sys_file(abs);
  FILE* f = std::fopen(p.c_str(), "r");
  if (!f) return false;
  out->clear();
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && out->size() < (1u << 20)) out->append(buf, n);
  std::fclose(f);
  return true;
}

bool file_exists(const char* abs) { return access(platform::sys_file(abs).c_str(), F_OK) == 0; }

// Text without the prefix comes back unchanged, leaving the parser after it to accept or refuse
// it.
std::string strip_prefix(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  return s.compare(0, n, prefix) == 0 ? s.substr(n) : s;
}

// Prints the bytes in memory order, the order kxOsinfoParseAddress stores them in, so the two are
// inverses on a host of either endianness.
std::string dotted(u32 adr) {
  const u8* b = reinterpret_cast<const u8*>(&adr);
  char t[20];
  std::snprintf(t, sizeof t, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  return t;
}

const char kPidFile[] = "/var/run/dhcpcd-eth0.pid";
const char kResolv[] = "/etc/resolv.conf";

// Stops a running client; 0, or -1 for a state it cannot handle.
int stop_client() {
  int st = kxOsinfoGetDhcpStatusEth0();
  if (st == -1) return 0;
  // A client without a pid file is signalled directly by the process id taken from pgrep, because
  // dhcpcd -k finds its target through that file.
  if (st == -2) {
    int pid = 0;
    kxOsinfoGetDhcpStatusEth0Ex(&pid);
    if (pid > 0) platform::run_setup({kKill, "-TERM", std::to_string(pid)});
    return 0;
  }
  if (st == 0) {
    platform::run_setup({kDhcpcd, "eth0", "-k"});
    // The pause grows by 0.1 s each round, starting from zero, so a quick exit is noticed early;
    // all 30 rounds add up to 43.5 s.
    for (int i = 0; i < 30; ++i) {
      pause_us(u32(i) * 100000u);
      if (kxOsinfoGetDhcpStatusEth0() == -1) break;
    }
    return 0;
  }
  dbg("%s: non-defined status code\n", "kxOsinfoModifyNetworkAdr");
  return -1;
}

}  // namespace

void kxOsinfoSetSleep(void (*fn)(u32)) { g_sleep = fn; }

// Searches from the stream's current position for a plain substring, not a regular expression.
// Returns 0 for a match, 1 for none or a null pattern, 2 for a null stream and 3 for an overlong
// line; matches found before that line are already in out. Matched lines keep their newline.
int grepFile(const char*, const char* pattern, FILE* stream, std::string* out) {
  if (!stream) return 2;
  if (!pattern) return 1;
  char line[258];
  int found = 1;
  while (std::fgets(line, sizeof line, stream)) {
    size_t n = std::strlen(line);
    // The buffer holds 257 characters, so a long read without a newline at its end may be just a
    // piece of a line, and a pattern split across two pieces would be missed.
    if (n > 255 && line[n - 1] != '\n') {
      dbg("%s:%s: Err too long line\n", "kx_osinfo", "grepFile");
      return 3;
    }
    if (std::strstr(line, pattern)) {
      found = 0;
      if (out) out->append(line);
    }
  }
  return found;
}

// Same substring search over text in memory, with 2 for a null text or pattern. The out string may
// be null when only the result matters.
int grep(const char*, const char* pattern, const char* text, std::string* out) {
  if (!text || !pattern) return 2;
  int found = 1;
  for (const std::string& l : lines_of(text)) {
    if (l.find(pattern) == std::string::npos) continue;
    found = 0;
    if (out) {
      // Counts what out already held plus the new line and its newline. When that would pass 255,
      // the earlier matches stay and the result is still 0, as a match was found.
      if (out->size() + l.size() + 1 > 255) {
        dbg("%s:%s: Err output overflow\n", "kx_osinfo", "grep");
        return found;
      }
      out->append(l);
      out->push_back('\n');
    }
  }
  return found;
}

int awk(int n, const char* text, std::string* out) {
  if (!text || !out || n < 1) return 1;
  out->clear();
  int k = 0;
  const char* p = text;
  while (*p && *p != '\n') {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p || *p == '\n') break;
    const char* s = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n') ++p;
    if (++k == n) {
      size_t len = size_t(p - s);
      if (len > 254) {
        dbg("%s:%s: output overflow\n", "kx_osinfo", "awk");
        len = 254;
      }
      out->assign(s, len);
      return 0;
    }
  }
  return 1;
}

bool kxOsinfoParseAddress(const std::string& text, u32* address) {
  u8 b[4];
  size_t i = 0;
  for (int k = 0; k < 4; ++k) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    unsigned v = 0;
    int digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      v = v * 10 + unsigned(text[i++] - '0');
      if (++digits > 3 || v > 255) return false;
    }
    b[k] = u8(v);
    if (k < 3) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  if (i != text.size()) return false;
  if (address) std::memcpy(address, b, 4);
  return true;
}

bool kxOsinfoParsePid(const std::string& text, int* pid) {
  // Ten digits are enough for the largest int, and the limit keeps the sum below far from
  // overflowing a long long.
  if (text.empty() || text.size() > 10) return false;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  // Zero is refused as well, because kill treats pid 0 as the caller's whole process group.
  if (v < 1 || v > 0x7FFFFFFF) return false;
  if (pid) *pid = int(v);
  return true;
}

// The caller's buffer needs 17 bytes: 16 copied from the raw block and the terminator added here.
int kxOsinfoGetBaseBoardSerialId(char* text) {
  if (!text) return -2;
  BC_SYSTEM_INFO info;
  if (!kxLibIsBasebdAvailable() || !bcCmdSysInfoGet(&info)) return -1;
  std::memcpy(text, info.raw + BC_SYSINFO_SERIAL, 16);
  text[16] = 0;
  return 0;
}

namespace {
// Picks the version block of the firmware in use: selector 0 means the first, any other value the
// second. The pointer leads into info, so it is valid only as long as info is.
const u8* running_firm(const BC_SYSTEM_INFO& info) {
  u32 sel;
  std::memcpy(&sel, info.raw + BC_SYSINFO_SELECT, 4);
  return info.raw + (sel == 0 ? BC_SYSINFO_FIRM1 : BC_SYSINFO_FIRM2);
}
}  // namespace

int kxOsinfoGetBaseBoardFirmVersion(char* text) {
  if (!text) return -2;
  BC_SYSTEM_INFO info;
  if (!kxLibIsBasebdAvailable() || !bcCmdSysInfoGet(&info)) return -1;
  bcGetVersionString(running_firm(info), text);
  return 0;
}

// Puts the first two version bytes in the upper half and leaves the lower half zero: bytes 01 23
// give 0x01230000.
int kxOsinfoGetBaseBoardFirmVersionBCD(u32* value) {
  if (!value) return -2;
  BC_SYSTEM_INFO info;
  if (!kxLibIsBasebdAvailable() || !bcCmdSysInfoGet(&info)) return -1;
  const u8* v = running_firm(info);
  *value = u32(v[0]) << 24 | u32(v[1]) << 16;
  return 0;
}

// Each source is optional: one that cannot be read leaves its fields zeroed, and the result is 1
// all the same. Only a null info gives -2.
int kxOsinfoGetSystemInformation(KX_SYSDATA_SYSTEMINFORMATION* info) {
  if (!info) return -2;
  std::memset(info, 0, sizeof *info);
  std::string t, out;
  if (read_text("/proc/sys/kernel/osrelease", &t)) {
    std::string l = lines_of(t).empty() ? "" : lines_of(t)[0];
    std::snprintf(info->m_strKernel, 17, "%s", l.c_str());
  }
  if (read_text("/proc/meminfo", &t)) {
    for (const std::string& l : lines_of(t))
      if (l.find("MemTotal") != std::string::npos)
        info->m_MemorySize = u32(std::strtoul(field(l, 2).c_str(), nullptr, 10) / 1024);
  }
  if (read_text("/proc/pci", &t)) {
    std::vector<std::string> ls = lines_of(t);
    // The model stands on the line after the matching one, hence the bound that keeps i + 1 inside
    // the list.
    for (size_t i = 0; i + 1 < ls.size(); ++i)
      if (ls[i].find("Bus  1, device   0, function  0:") != std::string::npos) {
        std::snprintf(info->m_strVideoModel, sizeof info->m_strVideoModel, "%s", field(ls[i + 1], 6).c_str());
        break;
      }
  }
  platform::CommandResult lspci = platform::run_query({kLspci});
  if (lspci.ok()) {
    auto sound = [&](const char* pat) -> std::string {
      for (const std::string& l : lines_of(lspci.out)) {
        size_t at = l.find(pat);
        if (at == std::string::npos) continue;
        // Third '%'-separated field of the line.
        std::vector<std::string> f;
        size_t i = 0;
        while (i <= l.size()) {
          size_t j = l.find('%', i);
          if (j == std::string::npos) j = l.size();
          f.push_back(l.substr(i, j - i));
          i = j + 1;
        }
        return f.size() >= 3 ? f[2] : std::string();
      }
      return std::string();
    };
    std::string s = sound("Multimedia audio controller: Creative");
    // A name under 10 characters, which includes no match at all, falls back to the first audio
    // controller of any make.
    if (s.size() < 10) s = sound("Multimedia audio controller:");
    std::snprintf(info->m_strSoundModel, sizeof info->m_strSoundModel, "%s", s.c_str());
  }
  if (read_text("/proc/ide/hdb/capacity", &t))
    info->m_StorageSize = u32(std::strtoul(t.c_str(), nullptr, 10) / 2048);
  if (read_text("/proc/ide/hdb/model", &t))
    std::snprintf(info->m_strStorageModel, sizeof info->m_strStorageModel, "%s",
                  lines_of(t).empty() ? "" : lines_of(t)[0].c_str());
  if (read_text("/boot/version", &t)) {
    // The file holds one hexadecimal number: major in the top byte, minor in the next, build in
    // the low half. 01020003 prints as "1.02(BUILD 0003)".
    u32 v = u32(std::strtoul(t.c_str(), nullptr, 16));
    info->m_MajorBootVersion = u16(v >> 24);
    info->m_MinorBootVersion = u16((v >> 16) & 0xFF);
    info->m_BuildBootVersion = u16(v & 0xFFFF);
    std::snprintf(info->m_strBootVersion, sizeof info->m_strBootVersion, "%X.%02X(BUILD %04X)",
                  unsigned(info->m_MajorBootVersion), unsigned(info->m_MinorBootVersion),
                  unsigned(info->m_BuildBootVersion));
  }
  std::string mods;
  // The board is queried only if its chip is on the PCI list and its driver module is loaded;
  // otherwise the serial stays empty and the version reads "-.--".
  bool basebd = lspci.ok() && lspci.out.find("MPC8272") != std::string::npos &&
                read_text("/proc/modules", &mods) && mods.find("basebd") != std::string::npos;
  if (basebd) {
    char s[20] = {}, v[64] = {};
    std::snprintf(info->m_strBasebdSerial, sizeof info->m_strBasebdSerial, "%s",
                  kxOsinfoGetBaseBoardSerialId(s) == 0 ? s : "Unknown");
    std::snprintf(info->m_strBasebdFirmVersion, sizeof info->m_strBasebdFirmVersion, "%s",
                  kxOsinfoGetBaseBoardFirmVersion(v) == 0 ? v : "Unknown");
  } else {
    std::snprintf(info->m_strBasebdFirmVersion, sizeof info->m_strBasebdFirmVersion, "-.--");
  }
  return 1;
}

// Returns -1 when no client runs for eth0, -2 when one runs without a readable pid file, and 0
// when both are there. The pid is written only if a client runs: first the one from pgrep, then
// the pid file's in its place if that parses.
int kxOsinfoGetDhcpStatusEth0Ex(int* pid) {
  platform::CommandResult r = platform::run_query({kPgrep, "-fl", "eth0"});
  bool running = false;
  int found = 0;
  if (r.ok()) {
    for (const std::string& l : lines_of(r.out)) {
      if (l.find("dhcpcd-bin") == std::string::npos) continue;
      if (kxOsinfoParsePid(field(l, 1), &found)) {
        running = true;
        break;
      }
    }
  }
  if (!running) return -1;
  if (pid) *pid = found;
  std::string t;
  if (!read_text(kPidFile, &t)) return -2;
  int fp = 0;
  std::string first = lines_of(t).empty() ? "" : lines_of(t)[0];
  if (pid && kxOsinfoParsePid(first, &fp)) *pid = fp;
  return 0;
}

int kxOsinfoGetDhcpStatusEth0() { return kxOsinfoGetDhcpStatusEth0Ex(nullptr); }

// Only launches the client and does not wait for a lease; callers learn the outcome by asking for
// the status later.
int kxOsinfoExecDhcpEth0() {
  if (!platform::spawn_setup({kDhcpcd, "eth0"})) {
    dbg("%s: fork error.\n", "kxOsinfoExecDhcpEth0");
    return -1;
  }
  return 0;
}

int kxOsinfoRequestDhcpEth0(const void* p) { return p ? kxOsinfoExecDhcpEth0() : -2; }

// Having no client to stop counts as success. With a pid file the client is told to quit by its
// own -k option and gets two seconds; without one, each listed process is sent TERM, and a single
// failure makes the result -1 without ending the loop.
int kxOsinfoKillDhcpEth0() {
  platform::CommandResult ps = platform::run_query({kBusybox, "ps"});
  if (!ps.ok()) return -1;
  bool named = false;
  for (const std::string& l : lines_of(ps.out))
    if (l.find("dhcpcd") != std::string::npos && l.find("eth0") != std::string::npos) named = true;
  if (!named) return 0;
  if (file_exists(kPidFile)) {
    if (!platform::run_setup({kDhcpcd, "-k", "eth0"}).ok()) return -1;
    pause_us(2000000);
    return 0;
  }
  platform::CommandResult pg = platform::run_query({kPgrep, "dhcpcd-bin"});
  if (!pg.ok()) return -1;
  int rv = 0;
  for (const std::string& l : lines_of(pg.out)) {
    int pid;
    if (!kxOsinfoParsePid(field(l, 1), &pid)) continue;
    if (!platform::run_setup({kKill, "-TERM", std::to_string(pid)}).ok()) rv = -1;
  }
  return rv;
}

// A value that does not parse sets the result to -1 but does not stop the rest from being filled
// in. A tool that fails leaves its fields zero and does not change the result.
int kxOsinfoGetNetworkPropertyEth0(KX_SYSDATA_NETWORK_PROPERTY* p) {
  if (!p) return -2;
  std::memset(p, 0, sizeof *p);
  int st = kxOsinfoGetDhcpStatusEth0();
  // Bit 0 says that a client is running, with or without its pid file.
  if (st != -1) p->m_Flag |= 1;
  platform::CommandResult ifc = platform::run_query({kIfconfig, "eth0"});
  int rv = 0;
  if (ifc.ok()) {
    for (const std::string& l : lines_of(ifc.out)) {
      if ((st == -1 || st == 0) && l.find("inet addr") != std::string::npos) {
        if (!kxOsinfoParseAddress(strip_prefix(field(l, 2), "addr:"), &p->m_IpAddress)) rv = -1;
      }
      if (l.find("Mask") != std::string::npos) {
        if (!kxOsinfoParseAddress(strip_prefix(field(l, 4), "Mask:"), &p->m_SubnetMask)) rv = -1;
      }
    }
  }
  platform::CommandResult rt = platform::run_query({kRoute});
  if (rt.ok()) {
    for (const std::string& l : lines_of(rt.out))
      if (l.find("default") != std::string::npos && l.find("eth0") != std::string::npos) {
        if (!kxOsinfoParseAddress(field(l, 2), &p->m_Gateway)) rv = -1;
        break;
      }
  }
  std::string rc;
  if (read_text(kResolv, &rc)) {
    int k = 0;
    for (const std::string& l : lines_of(rc)) {
      if (l.find("nameserver") == std::string::npos || k >= 2) continue;
      u32* dst = k == 0 ? &p->m_PrimaryDns : &p->m_SecondaryDns;
      if (!kxOsinfoParseAddress(field(l, 2), dst)) rv = -1;
      ++k;
    }
    // A second server equal to the first is reported as none.
    if (p->m_SecondaryDns == p->m_PrimaryDns) p->m_SecondaryDns = 0;
  }
  return rv;
}

// After a successful read the result is the client status, so -1 also stands for no client running
// and -2 for a client without its pid file.
int kxOsinfoGetNetworkProperty(KX_SYSDATA_NETWORK_PROPERTY* p) {
  if (!p) return -2;
  if (kxOsinfoGetNetworkPropertyEth0(p) != 0) return -1;
  return kxOsinfoGetDhcpStatusEth0();
}

// Returns 0 if a client is already settled and no restart is asked for. A result of -2 covers a
// bad argument, a client still without its pid file, and a client launched just now.
int kxOsinfoGetParamByDhcp(int restart) {
  if (restart < 0 || restart > 1) return -2;
  int st = kxOsinfoGetDhcpStatusEth0();
  if (st == 0 && restart == 0) return 0;
  if (st == -2) return -2;
  if (st == 0 && restart == 1) {
    platform::run_setup({kDhcpcd, "eth0", "-k"});
    for (int i = 0; i < 30; ++i) {
      pause_us(u32(i) * 100000u);
      if (kxOsinfoGetDhcpStatusEth0() == -1) break;
    }
    st = -1;
  }
  if (st != -1) {
    dbg("%s: non-defined status code\n", "kxOsinfoGetParamByDhcp");
    return -1;
  }
  // Gives the interface a placeholder address and a default route through it before the client
  // starts; if either step fails, the client is not launched.
  if (!platform::run_setup({kIfconfig, "eth0", "addr", "0.0.0.1"}).ok()) return -1;
  if (!platform::run_setup(
           {kRoute, "add", "-net", "default", "netmask", "0.0.0.0", "gw", "0.0.0.1", "dev", "eth0"})
           .ok())
    return -1;
  return kxOsinfoExecDhcpEth0() == 0 ? -2 : -1;
}

int kxOsinfoModifyNetworkAdr(u32 address, u32 mask) {
  if (stop_client() != 0) return -1;
  // Tested before the first change below, because std::remove deletes the file directly and not
  // through run_setup.
  if (!platform::is_net_setup_enabled()) return -1;
  // The result is ignored, since there may be no default route to delete.
  platform::run_setup({kRoute, "del", "-net", "default", "dev", "eth0"});
  std::remove(platform::sys_file(kResolv).c_str());
  if (!platform::run_setup({kIfconfig, "eth0", "addr", dotted(address), "netmask", dotted(mask)}).ok()) {
    dbg("%s: system error.\n", "kxOsinfoModifyNetworkAdr");
    return -1;
  }
  return 0;
}

int kxOsinfoModifyNetworkProperty(const KX_SYSDATA_NETWORK_PROPERTY* p) {
  if (!p) return -2;
  // Has to come before the file is written, because it deletes resolv.conf.
  if (kxOsinfoModifyNetworkAdr(p->m_IpAddress, p->m_SubnetMask) != 0) return -1;
  FILE* f = std::fopen(platform::sys_file(kResolv).c_str(), "w");
  if (!f) {
    dbg("%s: fopen failed. (fpConf)\n", "kxOsinfoModifyNetworkProperty");
    return -1;
  }
  for (u32 dns : {p->m_PrimaryDns, p->m_SecondaryDns})
    if (dns) std::fprintf(f, "nameserver %s\n", dotted(dns).c_str());
  // Buffered text may reach the disk only at the close, so a write error can first show here.
  return std::fclose(f) == 0 ? 0 : -1;
}
