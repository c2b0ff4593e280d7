#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo run need,
# only those that are missing.
set -euo pipefail
PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri libxmu-dev libxext-dev libx11-dev
  zlib1g-dev xvfb xauth xdotool x11-xserver-utils libglm-dev
  libsdl2-dev libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
  clang-format
  # mkrom draws the placeholder font from a system font
  libfreetype-dev fonts-ipafont-gothic
  # the two-cabinet tests: namespaces and veth pairs, and the game's own
  # address set-up inside them
  iproute2 net-tools
  # a game process that crashes under a test is told with a backtrace from
  # its core (tests/fixtures/process_end)
  gdb
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
