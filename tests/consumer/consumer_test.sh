#!/bin/sh
# Installs a build into a temporary prefix and builds a user's program against it with
# find_package and with pkg-config.
# Usage: consumer_test.sh BUILD_DIR WORK_DIR LIBDIR shared|static VERSION CXX "CXXFLAGS" "LDFLAGS"
#                         "PARTS"
#   LIBDIR is the build's CMAKE_INSTALL_LIBDIR; PARTS the libraries built besides the core.
set -eu
build=$1 work=$2 libdir=$3 kind=$4 version=$5 cxx=$6 cxxflags=$7 ldflags=$8 parts=$9
rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

if [ "$kind" = shared ]; then
  [ -L "$prefix/$libdir/libTEVLightXml.so" ] && [ -L "$prefix/$libdir/libTEVLightXml.so.${version%%.*}" ] || {
    echo "SONAME links missing"
    ls -l "$prefix/$libdir"
    exit 1
  }
fi
sh "$(dirname "$0")/build_consumers.sh" "$prefix" "$prefix/$libdir" "$kind" "$version" \
  "$work/consumers" "$cxx" "$cxxflags" "$ldflags" "$parts"
