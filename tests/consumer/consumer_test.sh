#!/bin/sh
# Installs the built project into a temporary prefix, then builds an example against the
# installed package twice: with find_package and with pkg-config, and runs both programs.
# Usage: consumer_test.sh BUILD_DIR SOURCE_DIR WORK_DIR CXX "CXXFLAGS" "LDFLAGS"
set -eu
build=$1 source=$2 work=$3 cxx=$4 cxxflags=$5 ldflags=$6
rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

libdir=$(ls -d "$prefix"/lib*/ | head -n1)
[ -L "$libdir/libTEVLightXml.so" ] && [ -L "$libdir/libTEVLightXml.so.1" ] || {
  echo "SONAME links missing"; ls -l "$libdir"; exit 1; }

cmake -S "$source/tests/consumer" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DEXAMPLE_SOURCE="$source/examples/walk_file.cpp" >/dev/null
cmake --build "$work/cmake" >/dev/null
LD_LIBRARY_PATH=$libdir "$work/cmake/consumer" "$source/examples/sample.xml" | grep -q "title: Light & Shade"

PKG_CONFIG_PATH=$libdir/pkgconfig
export PKG_CONFIG_PATH
# shellcheck disable=SC2046
"$cxx" $cxxflags -std=c++11 -o "$work/pkg-consumer" "$source/examples/walk_file.cpp" \
  $(pkg-config --cflags --libs tevlightxml) $ldflags
LD_LIBRARY_PATH=$libdir "$work/pkg-consumer" "$source/examples/sample.xml" | grep -q "title: Light & Shade"
echo "installed package works with find_package and pkg-config"
