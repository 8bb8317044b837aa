#!/usr/bin/env bash
# scripts/legs-deps.sh <toolchain-file> <prefix> [cmake args...]
# Cross-builds the test dependencies of a leg into <prefix>: GoogleTest from Debian's
# /usr/src/googletest, expat and libxml2 (the XML conformance run's second oracle) from Debian's
# source packages. Built from source rather than taken from :i386 / :s390x packages: a mirror
# often holds those at another version than the host's Multi-Arch: same copies, and the install
# then fails or upgrades the host's libc.
# TEVLIGHTXML_DEPS_ICONV=OFF builds libxml2 without iconv (Windows); TEVLIGHTXML_DEPS_GTEST_ONLY=1
# builds GoogleTest alone (libc++, which takes the system's C libraries as they are).
# TEVLIGHTXML_DEPS_GCONV_ARCH=i386 (or s390x) also unpacks that architecture's libc6 package for
# its iconv modules into <prefix>/gconv, which the cross libc lacks: without them iconv knows
# UTF-8 and UTF-16 but not ISO-8859-1. The architecture must have been added to dpkg.
set -euo pipefail
toolchain=$1 prefix=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
src=$root/build/deps-src
jobs=${TEVLIGHTXML_JOBS:-3}

fetch_sources() {
  mkdir -p "$src"
  [ -d "$src/expat" ] && [ -d "$src/libxml2" ] && return 0
  if ! ls "$src"/expat_*.dsc "$src"/libxml2_*.dsc >/dev/null 2>&1; then
    list=/etc/apt/sources.list.d/tevlightxml-src.sources
    if [ ! -f "$list" ]; then
      printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$(. /etc/os-release && echo "$VERSION_CODENAME")" >"$list"
    fi
    apt-get update -qq -o Dir::Etc::sourcelist="$list" -o Dir::Etc::sourceparts=- \
      -o APT::Get::List-Cleanup=0
    (cd "$src" && apt-get source -qq --download-only expat libxml2)
  fi
  rm -rf "$src/expat" "$src/libxml2"
  (cd "$src" && dpkg-source -x --no-check expat_*.dsc expat >/dev/null)
  (cd "$src" && dpkg-source -x --no-check libxml2_*.dsc libxml2 >/dev/null)
  # Debian's patches test XML_DTD == 1, which the autotools build defines and the CMake one
  # leaves empty.
  sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$src/expat/expat/expat_config.h.cmake"
}

build() {  # build NAME SOURCE [cmake args...]
  local name=$1 source=$2
  shift 2
  cmake -S "$source" -B "$prefix-build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DTEVLIGHTXML_DEPS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF \
    "$@" >"$prefix-build/$name.log" 2>&1 &&
    cmake --build "$prefix-build/$name" -j"$jobs" >>"$prefix-build/$name.log" 2>&1 &&
    cmake --install "$prefix-build/$name" >>"$prefix-build/$name.log" 2>&1 || {
    cat "$prefix-build/$name.log"
    echo "legs-deps: $name does not build for $toolchain" >&2
    return 1
  }
}

mkdir -p "$prefix-build"
if [ ! -f "$prefix/.done" ]; then
  build gtest /usr/src/googletest -DBUILD_GMOCK=OFF "$@"
  if [ -z "${TEVLIGHTXML_DEPS_GTEST_ONLY:-}" ]; then
    fetch_sources
    build expat "$src/expat/expat" -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
      -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_SHARED_LIBS=OFF "$@"
    build libxml2 "$src/libxml2" -DLIBXML2_WITH_ICONV="${TEVLIGHTXML_DEPS_ICONV:-ON}" \
      -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_PYTHON=OFF \
      -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF \
      -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF "$@"
  fi
  touch "$prefix/.done"
fi
if [ -n "${TEVLIGHTXML_DEPS_GCONV_ARCH:-}" ] && [ ! -d "$prefix/gconv" ]; then
  rm -rf "$prefix-build/libc6" && mkdir -p "$prefix-build/libc6"
  (cd "$prefix-build/libc6" && apt-get download -qq "libc6:$TEVLIGHTXML_DEPS_GCONV_ARCH" 2>/dev/null &&
    dpkg-deb -x libc6_*.deb root)
  rm -rf "$prefix/gconv"
  mv "$prefix-build/libc6/root/usr/lib/"*-linux-gnu/gconv "$prefix/gconv"
fi
