#!/usr/bin/env bash
# Passed, failed and skipped tests of one CTest run's JUnit file, printed as
# "P F S" (scripts/test.sh adds them up):
#   scripts/tally.sh junit.xml
# Each CTest test counts by the last GoogleTest summary in its output (a
# test tried twice has one per try). A process that ended without a summary
# (a crash, a time-out) counts as one failed test, and so does one that
# CTest failed after a summary without failures (a leak report or a crash
# at exit). An unreadable file counts as one failed.
set -uo pipefail
awk '
  function num(s) { sub(/^[^0-9]*/, "", s); return s + 0 }
  /<testcase / {
    open = 1; tp = tf = ts = 0; summary = 0; status = ""
    if (match($0, /status="[a-z]*"/)) status = substr($0, RSTART + 8, RLENGTH - 9)
  }
  open && /\[  PASSED  \] [0-9]+ tests?\./ { summary = 1; tp = num($0); tf = ts = 0 }
  open && /\[  SKIPPED \] [0-9]+ tests?,/ { ts = num($0) }
  open && /\[  FAILED  \] [0-9]+ tests?,/ { summary = 1; tf = num($0) }
  open && (/<\/testcase>/ || /<testcase [^>]*\/>/) {
    if (summary) {
      p += tp; f += tf; s += ts
      if (tf == 0 && status != "run" && status != "disabled") f++
    }
    else if (status == "run") p++
    else if (status == "disabled") s++
    else f++
    open = 0
  }
  END { print p + 0, f + 0, s + 0 }' "$1" 2>/dev/null || echo "0 1 0"
