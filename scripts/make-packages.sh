#!/usr/bin/env bash
# Makes the Debian packages and the .tar.gz from two builds of this source: the shared one,
# and the static one whose libraries the development package carries beside the shared ones.
# Both are built with the distribution's flags (dpkg-buildflags: optimisation and hardening)
# where dpkg-dev is installed.
# Usage: scripts/make-packages.sh [WORK_DIR]   (default build/packages; the packages land there)
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(realpath -m "${1:-build/packages}")
jobs=${JOBS:-4}
mkdir -p "$work"

flags=()
if command -v dpkg-buildflags >/dev/null; then
  export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
  ldflags=$(dpkg-buildflags --get LDFLAGS)
  flags=(-DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags")
fi
common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF
  "${flags[@]}")

cmake -S . -B "$work/static" "${common[@]}" -DBUILD_SHARED_LIBS=OFF \
  -DTEVLIGHTXML_BUILD_TOOL=OFF -DTEVLIGHTXML_BUILD_EXAMPLES=OFF
cmake --build "$work/static" --parallel "$jobs"
cmake -S . -B "$work/shared" "${common[@]}" -DBUILD_SHARED_LIBS=ON \
  -DTEVLIGHTXML_PACKAGE_STATIC_DIR="$work/static"
cmake --build "$work/shared" --parallel "$jobs"
(cd "$work/shared" && cpack -G "DEB;TGZ" -B "$work")
ls "$work"/*.deb "$work"/*.tar.gz
