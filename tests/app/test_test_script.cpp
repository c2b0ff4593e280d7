// scripts/test.sh's verdict: its last line, "N passed, N failed, N skipped",
// and its exit status, which agree in every case. Run in a copy of the tree
// whose set-up, build, data writer, fuzz run, X server and ctest are
// stand-ins: ctest answers each run from a plan (its exit status, the
// failed list it leaves, the JUnit file it writes, or none where it dies
// first) and notes which runs came, with the shuffle they were given. Every
// run starts over the reports of an earlier one, which must not count.
// And scripts/tally.sh alone, over JUnit files as CTest writes them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/bytes.h"
#include "fixtures/process.h"

namespace {

namespace fs = std::filesystem;

using fixtures::put_text;

// One CTest test of a JUnit file: a test process and what it printed.
std::string testcase(const std::string& name, const std::string& status, const std::string& out) {
  return "\t<testcase name=\"" + name + "\" classname=\"" + name + "\" time=\"0.1\" status=\"" + status +
         "\">\n" + (status == "fail" ? "\t\t<failure message=\"\"/>\n" : "") + "\t\t<system-out>" + out +
         "</system-out>\n\t</testcase>";
}

// What ctest does for one kind of run: "counted-binary", "counted-suite",
// "counted-each" (the runs whose JUnit file counts), "rerun-suite",
// "rerun-each" (the re-runs that look for state left behind) and
// "counted-two" (the two-cabinet run, where it can run). A testcase text of
// "DIES": ctest ends with the status before it writes its report or its
// failed list. Besides: "fuzz" (its output and status), "build" (the build's
// status), "list" (the status of ctest's listing, which then prints
// nothing) and "uid" (what `id -u` answers, in failed).
struct Answer {
  std::string key;
  int status;
  std::string failed;  // the failed list, lines as ctest writes them
  std::string junit;   // the testcase elements
};

// The verdict's end state: the line's counts and the exit status.
struct Verdict {
  int passed = -1, failed = -1, skipped = -1, status = -1;
  std::string line, out, err, calls;
};

class TestScript : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixtures::make_temp_dir("test_script");
    ASSERT_FALSE(dir_.empty());
    for (const char* s : {"test.sh", "tally.sh"}) {
      fs::create_directories(dir_ + "/scripts");
      fs::copy_file(std::string(KZR_SOURCE_DIR) + "/scripts/" + s, dir_ + "/scripts/" + s);
    }
    put_text(dir_ + "/scripts/setup.sh", "exit 0\n");
    put_text(dir_ + "/scripts/fuzz.sh",
        "cat \"$PLAN/fuzz\" 2>/dev/null || echo 'fuzz.sh: 3 passed, 0 failed'\n"
        "exit $(cat \"$PLAN/fuzz_status\" 2>/dev/null || echo 0)\n");
    put_text(dir_ + "/build/test/build.ninja", "");
    put_text(dir_ + "/bin/cmake", "#!/bin/sh\nexit $(cat \"$PLAN/build_status\" 2>/dev/null || echo 0)\n", true);
    // Root or not, as the plan says; root where it says nothing.
    put_text(dir_ + "/bin/id",
        "#!/bin/sh\nif [ -f \"$PLAN/uid\" ]; then cat \"$PLAN/uid\"; else exec /usr/bin/id \"$@\"; fi\n", true);
    put_text(dir_ + "/build/test/tools/mkrom/mkrom", "#!/bin/sh\nexit 0\n", true);
    put_text(dir_ + "/bin/xvfb-run",
        "#!/bin/bash\n"
        "while [ $# -gt 0 ]; do case \"$1\" in -a) shift ;; -s) shift 2 ;; *) break ;; esac; done\n"
        "exec \"$@\"\n",
        true);
    put_text(dir_ + "/bin/ctest",
        "#!/bin/bash\n"
        "label= junit= list=0\n"
        "while [ $# -gt 0 ]; do\n"
        "  case \"$1\" in\n"
        "    -L) label=${2//[\\^\\$]/}; shift ;;\n"
        "    --output-junit) junit=$2; shift ;;\n"
        "    -N) list=1 ;;\n"
        "  esac\n"
        "  shift\n"
        "done\n"
        "if [ $list = 1 ]; then\n"
        "  [ ! -f \"$PLAN/list\" ] || exit $(cat \"$PLAN/list\")\n"
        "  echo 'Total Tests: 2'; exit 0\n"
        "fi\n"
        "[ \"${KZR_NET_SETUP:-}\" != 1 ] || label=two\n"
        "if [ -n \"$junit\" ]; then key=counted-$label; else key=rerun-$label; fi\n"
        "echo \"$key shuffle=${GTEST_SHUFFLE:-} seed=${GTEST_RANDOM_SEED:-}\" >> \"$PLAN/calls\"\n"
        "mkdir -p build/test/Testing/Temporary\n"
        "status=0 failed= n=1\n"
        "[ $label != two ] || n=2\n"
        "body=\"<testcase name=\\\"test_x:$label\\\" status=\\\"run\\\">\n"
        "<system-out>[  PASSED  ] $n tests.\n</system-out>\n</testcase>\"\n"
        "if [ -f \"$PLAN/$key\" ]; then\n"
        "  status=$(sed -n 1p \"$PLAN/$key\"); failed=$(sed -n 2p \"$PLAN/$key\"); body=$(sed -n '3,$p' "
        "\"$PLAN/$key\")\n"
        "fi\n"
        "[ \"$body\" != DIES ] || exit $status\n"
        "printf '%s' \"$failed\" | tr ';' '\\n' > build/test/Testing/Temporary/LastTestsFailed.log\n"
        "[ -z \"$junit\" ] || printf '<?xml version=\"1.0\"?>\\n<testsuite>\\n%s\\n</testsuite>\\n' "
        "\"$body\" > "
        "\"$junit\"\n"
        "exit $status\n",
        true);
    // A suite of the play harness, which the test command runs apart.
    put_text(dir_ + "/tests/app/test_play.cpp",
        "#include \"fixtures/play_harness.h\"\nTEST(HarnessRun, Plays) {}\n");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Verdict run(const std::vector<Answer>& plan, const std::vector<std::string>& env = {}) {
    const std::string p = dir_ + "/plan";
    fs::remove_all(p);
    fs::create_directories(p);
    for (const Answer& a : plan) {
      if (a.key == "fuzz") {
        put_text(p + "/fuzz", a.junit);
        put_text(p + "/fuzz_status", std::to_string(a.status) + "\n");
        continue;
      }
      if (a.key == "build" || a.key == "list" || a.key == "uid") {
        put_text(p + "/" + (a.key == "build" ? "build_status" : a.key),
                 (a.key == "uid" ? a.failed : std::to_string(a.status)) + "\n");
        continue;
      }
      std::string failed = a.failed;
      put_text(p + "/" + a.key, std::to_string(a.status) + "\n" + failed + "\n" + a.junit + "\n");
    }
    // An earlier run's reports: every run in it passed 100 tests, and a
    // binary failed.
    const std::string t = dir_ + "/build/test/Testing/Temporary/";
    for (const char* n : {"junit_1.xml", "junit_2.xml", "junit_3.xml", "junit_two.xml"})
      put_text(t + n, "<?xml version=\"1.0\"?>\n<testsuite>\n" +
                          testcase("test_old:binary", "run", "[  PASSED  ] 100 tests.\n") + "\n</testsuite>\n");
    put_text(t + "LastTestsFailed.log", "1:test_old:binary\n");
    std::vector<std::string> e = {"PATH=" + dir_ + "/bin:/usr/bin:/bin",
                                  "PLAN=" + p,
                                  "KZR_TEST_SUITE=0",
                                  "KZR_TEST_EACH=0",
                                  "KZR_TEST_SHUFFLE=0",
                                  "KZR_TEST_SEED=",
                                  "GTEST_SHUFFLE=",
                                  "GTEST_RANDOM_SEED=",
                                  "KZR_NET_SETUP="};
    e.insert(e.end(), env.begin(), env.end());
    auto proc =
        fixtures::start_process({"/bin/bash", "-c", "bash scripts/test.sh >out.txt 2>err.txt"}, dir_, e);
    Verdict v;
    v.status = fixtures::wait_process(proc, 60000);
    v.out = fixtures::read_text(dir_ + "/out.txt");
    std::istringstream out(v.out);
    for (std::string l; std::getline(out, l);) v.line = l;
    std::sscanf(v.line.c_str(), "%d passed, %d failed, %d skipped", &v.passed, &v.failed, &v.skipped);
    v.err = fixtures::read_text(dir_ + "/err.txt");
    v.calls = fixtures::read_text(p + "/calls");
    return v;
  }
  // scripts/tally.sh over a JUnit file of these testcases, as CTest writes
  // it ("" no file at all): its line, "P F S".
  std::string tally(const std::string& testcases) {
    const std::string junit = dir_ + "/tally.xml";
    fs::remove(junit);
    if (!testcases.empty())
      put_text(junit, "<?xml version=\"1.0\"?>\n<testsuite>\n" + testcases + "</testsuite>\n");
    auto proc =
        fixtures::start_process({"/bin/bash", "-c", "bash scripts/tally.sh tally.xml >tally.txt"}, dir_);
    EXPECT_EQ(fixtures::wait_process(proc, 30000), 0);
    return fixtures::read_text(dir_ + "/tally.txt");
  }
  std::string dir_;
};

const std::string kFailedTest = "[  PASSED  ] 4 tests.\n[  FAILED  ] 1 test, listed below:\n";
// What a test process that died prints (its summary never comes).
const std::string kCrash = "[ RUN      ] Pool.Frees\n";

// Each CTest test counts by its GoogleTest summary; a process without one
// (it crashed, it ran out of time) is one failed test, and so is one that
// CTest failed after a summary without failures (a leak report), however
// many others failed beside it and in whatever order.
TEST_F(TestScript, TheTallyCountsEveryTestThatFailedAndEveryProcessThatDied) {
  const std::string passed = testcase("test_p:binary", "run", "[  PASSED  ] 3 tests.\n");
  const std::string failed = testcase("test_f:binary", "fail", kFailedTest);
  const std::string crashed = testcase("test_c:binary", "fail", kCrash);
  const std::string timed_out = testcase("test_t:binary", "fail", "[ RUN      ] Route.Runs\n");
  const std::string leak = testcase(
      "test_l:binary", "fail", "[  PASSED  ] 5 tests.\n==1==ERROR: LeakSanitizer: detected memory leaks\n");
  const std::string skipped =
      testcase("test_s:binary", "run",
               "[  PASSED  ] 1 test.\n[  SKIPPED ] 2 tests, listed below:\n[  SKIPPED ] A.B\n");
  const std::string disabled = testcase("test_d:binary", "disabled", "Disabled");
  const struct {
    const char* what;
    std::vector<std::string> tests;
    const char* line;
  } cases[] = {
      {"passed", {passed}, "3 0 0"},
      {"a failed test", {failed}, "4 1 0"},
      {"a crash", {crashed}, "0 1 0"},
      {"a time-out", {timed_out}, "0 1 0"},
      {"a leak report after a summary without failures", {leak}, "5 1 0"},
      {"skipped tests", {skipped}, "1 0 2"},
      {"a disabled CTest test", {disabled}, "0 0 1"},
      {"a crash, then a failed test", {crashed, failed}, "4 2 0"},
      {"a failed test, then a crash", {failed, crashed}, "4 2 0"},
      {"a crash, a failed test and a pass", {crashed, failed, passed}, "7 2 0"},
      {"a failed test, a pass and a crash", {failed, passed, crashed}, "7 2 0"},
      {"a crash and a time-out", {crashed, timed_out}, "0 2 0"},
      {"a leak report, then a crash", {leak, crashed}, "5 2 0"},
      {"every kind", {passed, failed, crashed, timed_out, leak, skipped, disabled}, "13 4 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string junit;
    for (const std::string& t : c.tests) junit += t + "\n";
    EXPECT_EQ(tally(junit), std::string(c.line) + "\n");
  }
  EXPECT_EQ(tally(""), "0 1 0\n") << "no file";
}

TEST_F(TestScript, TheLastLineAndTheExitStatusAgree) {
  struct Case {
    const char* what;
    std::vector<Answer> plan;
    std::vector<std::string> env;
    int failed;
    int counted;                // passed and skipped tests
    std::string named, reruns;  // on standard error as left behind; a re-run that must come
    bool two = false;           // needs the two-cabinet run, which needs root and namespaces
  };
  const Case cases[] = {
      // The fuzz targets 3, the play harness's suite, the capture suites,
      // the binaries and the two-cabinet tests (2, run or skipped).
      {"all pass", {}, {}, 0, 3 + 1 + 1 + 1 + 2, "", ""},
      {"a binary prints its summary and then a leak report",
       {{"counted-binary", 8, "1:test_a:binary",
         testcase("test_a:binary", "fail",
                  "[  PASSED  ] 5 tests.\n==1==ERROR: LeakSanitizer: detected memory leaks\n") +
             "\n" + testcase("test_b:binary", "run", "[  PASSED  ] 2 tests.\n")}},
       {},
       1,
       3 + 1 + 1 + 5 + 2 + 2,
       "test_a",
       "rerun-suite"},
      {"a leak report in one binary, a failed test in another",
       {{"counted-binary", 8, "1:test_a:binary;2:test_b:binary",
         testcase("test_a:binary", "fail", "[  PASSED  ] 5 tests.\n") + "\n" +
             testcase("test_b:binary", "fail", kFailedTest)}},
       {},
       2,
       3 + 1 + 1 + 5 + 4 + 2,
       "test_a",
       "rerun-suite"},
      {"a binary that crashes without a summary",
       {{"counted-binary", 8, "1:test_a:binary", testcase("test_a:binary", "fail", "Segmentation fault\n")}},
       {},
       1,
       3 + 1 + 1 + 2,
       "test_a",
       "rerun-suite"},
      {"a binary that crashes without a summary, another that fails a test",
       {{"counted-binary", 8, "1:test_a:binary;2:test_b:binary",
         testcase("test_a:binary", "fail", kCrash) + "\n" + testcase("test_b:binary", "fail", kFailedTest)}},
       {},
       2,
       3 + 1 + 1 + 4 + 2,
       "test_a",
       "rerun-suite"},
      {"a test of the play harness crashes without a summary, a binary fails a test",
       {{"counted-each", 8, "", testcase("test_x:HarnessRun.Plays", "fail", kCrash)},
        {"counted-binary", 8, "1:test_b:binary", testcase("test_b:binary", "fail", kFailedTest)}},
       {},
       2,
       3 + 1 + 4 + 2,
       "test_b",
       "rerun-suite"},
      {"a binary fails whole and its suites pass alone",
       {{"counted-binary", 8, "1:test_a:binary", testcase("test_a:binary", "fail", kFailedTest)}},
       {},
       1,
       3 + 1 + 1 + 4 + 2,
       "test_a",
       "rerun-suite"},
      {"a binary fails whole, a suite of it too, and its tests pass one by one",
       {{"counted-binary", 8, "1:test_a:binary", testcase("test_a:binary", "fail", kFailedTest)},
        {"rerun-suite", 8, "1:test_a:Pool", ""}},
       {},
       1,
       3 + 1 + 1 + 4 + 2,
       "Pool",
       "rerun-each"},
      {"by suites: a suite fails as one process and passes test by test",
       {{"counted-suite", 8, "2:test_a:Pool", testcase("test_a:Pool", "fail", kFailedTest)}},
       {"KZR_TEST_SUITE=1"},
       1,
       3 + 1 + 4 + 2,
       "Pool",
       "rerun-each"},
      {"the fuzz run fails without its line", {{"fuzz", 1, "", ""}}, {}, 1, 1 + 1 + 1 + 2, "", ""},
      // A run that fails while its own count holds no failure is one failure.
      {"the binaries' run fails with a report that counts no failure",
       {{"counted-binary", 8, "", testcase("test_a:binary", "run", "[  PASSED  ] 5 tests.\n")}},
       {},
       1,
       3 + 1 + 1 + 5 + 2,
       "",
       ""},
      {"the play harness's run fails with a report that counts no failure, and a binary fails a test",
       {{"counted-each", 8, "", testcase("test_x:HarnessRun.Plays", "run", "[  PASSED  ] 1 test.\n")},
        {"counted-binary", 8, "1:test_b:binary", testcase("test_b:binary", "fail", kFailedTest)}},
       {},
       2,
       3 + 1 + 1 + 4 + 2,
       "test_b",
       "rerun-suite"},
      {"the fuzz run and the capture run fail while their counts hold no failure",
       {{"fuzz", 1, "", "fuzz.sh: 3 passed, 0 failed"}, {"counted-suite", 8, "", ""}},
       {},
       2,
       3 + 1 + 0 + 1 + 2,
       "",
       ""},
      // A ctest that dies before its report counts one failure, not the
      // earlier run's report, and its failed list is not the earlier one.
      {"the binaries' ctest dies before its report", {{"counted-binary", 8, "", "DIES"}}, {}, 1, 3 + 1 + 1 + 2,
       "", ""},
      {"the play harness's ctest dies before its report", {{"counted-each", 8, "", "DIES"}}, {}, 1,
       3 + 1 + 1 + 2, "", ""},
      {"the two-cabinet ctest dies before its report", {{"counted-two", 8, "", "DIES"}}, {}, 1, 3 + 1 + 1 + 1,
       "", "", true},
      // Where the two-cabinet tests cannot run, they count as skipped; a
      // listing that fails fails the run, and the line is still printed.
      {"no network namespaces", {{"uid", 0, "1000", ""}}, {}, 0, 3 + 1 + 1 + 1 + 2, "", ""},
      {"no network namespaces, and ctest cannot list the tests",
       {{"uid", 0, "1000", ""}, {"list", 8, "", ""}},
       {},
       1,
       3 + 1 + 1 + 1,
       "",
       ""},
      {"the build fails", {{"build", 1, "", ""}}, {}, 1, 0, "", ""},
  };
  const bool two = run({}).calls.find("counted-two") != std::string::npos;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.two && !two) {
      std::printf("skipped \"%s\": this machine runs no two-cabinet tests\n", c.what);
      continue;
    }
    const Verdict v = run(c.plan, c.env);
    ASSERT_NE(v.failed, -1) << "last line: " << v.line << "\n" << v.err;
    EXPECT_EQ(v.failed, c.failed) << v.line;
    EXPECT_EQ(v.status, c.failed ? 1 : 0) << v.line << "\n" << v.err;
    EXPECT_EQ(v.passed + v.skipped, c.counted) << v.line;
    if (!c.named.empty()) {
      EXPECT_NE(v.err.find("state left behind"), std::string::npos) << v.err;
      EXPECT_NE(v.err.find(c.named), std::string::npos) << v.err;
    } else {
      EXPECT_EQ(v.err.find("state left behind"), std::string::npos) << v.err;
    }
    if (!c.reruns.empty()) {
      EXPECT_NE(v.calls.find(c.reruns), std::string::npos) << v.calls;
    }
  }
}

// The binaries run shuffled, every ctest run with the one seed, printed so
// that an order fault seen once can be run again; KZR_TEST_SEED picks it,
// KZR_TEST_SHUFFLE=0 keeps the order.
TEST_F(TestScript, EveryRunIsShuffledWithThePrintedSeed) {
  auto calls_with = [](const std::string& calls, const std::string& given) {
    std::istringstream in(calls);
    int n = 0;
    for (std::string l; std::getline(in, l); ++n)
      if (l.find(" " + given) == std::string::npos) return -1;
    return n;
  };
  Verdict v = run({}, {"KZR_TEST_SHUFFLE=1", "KZR_TEST_SEED=4242"});
  EXPECT_NE(v.out.find("test.sh: shuffle seed 4242 (KZR_TEST_SEED=4242 to replay)\n"), std::string::npos) << v.out;
  EXPECT_GE(calls_with(v.calls, "shuffle=1 seed=4242"), 3) << v.calls;

  v = run({}, {"KZR_TEST_SHUFFLE="});
  int seed = 0;
  const size_t at = v.out.find("test.sh: shuffle seed ");
  ASSERT_NE(at, std::string::npos) << "shuffled unless told not to:\n" << v.out;
  ASSERT_EQ(std::sscanf(v.out.c_str() + at, "test.sh: shuffle seed %d", &seed), 1);
  EXPECT_GE(seed, 1) << "GoogleTest takes 0 as no seed";
  EXPECT_LE(seed, 99999) << "GoogleTest's largest seed";
  EXPECT_GE(calls_with(v.calls, "shuffle=1 seed=" + std::to_string(seed)), 3) << v.calls;

  v = run({}, {"KZR_TEST_SHUFFLE=0"});
  EXPECT_EQ(v.out.find("shuffle seed"), std::string::npos) << v.out;
  EXPECT_GE(calls_with(v.calls, "shuffle= seed="), 3) << v.calls;
  EXPECT_EQ(v.status, 0) << v.line;
}

}  // namespace
