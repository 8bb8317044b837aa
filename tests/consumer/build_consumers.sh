#!/bin/sh
# Builds and runs a user's program against one installed TEVLightXml, once through find_package
# and once through pkg-config. With KIND shared the programs must load libTEVLightXml.so.MAJOR
# from this install; with KIND static they must not need it at all. KIND both (the development
# package) holds both kinds: the programs are built both ways, the static ones asking for the
# static libraries (TEVLightXml_SHARED_LIBS=OFF, pkg-config --static with -Bstatic).
# Usage: build_consumers.sh PREFIX LIBDIR shared|static|both VERSION WORK_DIR [CXX [CXXFLAGS [LDFLAGS
#                          [PARTS]]]]
#   PREFIX and LIBDIR are where the install lies on disk now (below DESTDIR, or unpacked).
#   PARTS: the libraries besides the core that the build installed ("check companion" by
#   default); a build without one says so and leaves its consumers out.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 libdir=$2 kind=$3 version=$4 work=$5
cxx=${6:-c++} cxxflags=${7:-} ldflags=${8:-} parts=${9-check companion}
has_part() {
  case " $parts " in *" $1 "*) return 0 ;; esac
  return 1
}
for part in check companion; do
  has_part $part || echo "consumer ($kind): no $part library in this build; its consumers are not built"
done
fail() {
  echo "consumer ($kind, $prefix): $*" >&2
  exit 1
}
inside_prefix() {  # inside_prefix PATH: PATH lies in this install, not elsewhere on the machine
  case "$(cd "$1" && pwd -P)/" in "$(cd "$prefix" && pwd -P)"/*) return 0 ;; esac
  return 1
}
rm -rf "$work" && mkdir -p "$work"
if [ "$kind" = both ]; then
  for each in shared static; do
    sh "$0" "$prefix" "$libdir" "$each-of-both" "$version" "$work/$each" "$cxx" "$cxxflags" "$ldflags"
  done
  exit 0
fi
beside=
case $kind in *-of-both)
  kind=${kind%-of-both}
  beside=yes
  ;;
esac

run_consumer() {  # run_consumer NAME PROGRAM [LIBRARY]: LIBRARY (default TEVLightXml) loaded
  needed=$(readelf -d "$2" | grep NEEDED || true)
  library=${3:-TEVLightXml}
  if [ "$kind" = shared ]; then
    echo "$needed" | grep -q "\[lib$library\.so\.${version%%.*}\]" ||
      fail "$1 does not load lib$library.so.${version%%.*}: $needed"
    for each in $(LD_LIBRARY_PATH=$libdir ldd "$2" | sed -n 's/.*libTEVLightXml[A-Za-z]*\.so[^ ]* => \([^ ]*\).*/\1/p'); do
      inside_prefix "$(dirname "$each")" || fail "$1 loads $each, not the installed library"
    done
    out=$(LD_LIBRARY_PATH=$libdir "$2") || fail "$1 failed"
  else
    if echo "$needed" | grep -q libTEVLightXml; then
      fail "$1 needs a shared TEVLightXml: $needed"
    fi
    out=$("$2") || fail "$1 failed"
  fi
  [ "$out" = "TEVLightXml $version" ] || fail "$1 printed '$out', expected 'TEVLightXml $version'"
}

# CMake package. The libdir's cmake folder is named too: CMake searches lib64 only on systems
# that use it (not on Debian), as a user of such a layout elsewhere would have it searched.
choose=
[ -n "$beside" ] && [ "$kind" = static ] && choose=-DTEVLightXml_SHARED_LIBS=OFF
# shellcheck disable=SC2086
if ! cmake -S "$here" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix;$libdir/cmake" $choose \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DTEVLIGHTXML_PARTS="$(echo $parts | tr " " ";")" >"$work/cmake.log" 2>&1; then
  cat "$work/cmake.log"
  fail "find_package(TEVLightXml) failed"
fi
package_dir=$(sed -n 's/^-- TEVLightXml package: //p' "$work/cmake.log")
inside_prefix "$package_dir" || fail "find_package took $package_dir"
cmake --build "$work/cmake" >"$work/build.log" 2>&1 || {
  cat "$work/build.log"
  fail "the find_package consumer does not build"
}
run_consumer find_package "$work/cmake/consumer"
if has_part check; then
  run_consumer "find_package (checker)" "$work/cmake/check_consumer"
fi
if has_part companion; then
  run_consumer "find_package (companion)" "$work/cmake/companion_consumer" TEVLightXmlCompanion
fi

# pkg-config: the file must describe this install wherever it was moved to.
PKG_CONFIG_PATH=$libdir/pkgconfig
export PKG_CONFIG_PATH
[ "$(pkg-config --modversion tevlightxml)" = "$version" ] || fail "pkg-config has another version"
includedir=$(pkg-config --variable=includedir tevlightxml)
[ -f "$includedir/TEVLightXml.h" ] && [ -f "$includedir/TEVLightXmlVersion.h" ] ||
  fail "the .pc's includedir $includedir holds no headers"
inside_prefix "$includedir" || fail "the .pc's includedir $includedir is outside the install"
pc_libdir=$(pkg-config --variable=libdir tevlightxml)
[ "$(cd "$pc_libdir" && pwd -P)" = "$(cd "$libdir" && pwd -P)" ] ||
  fail "the .pc's libdir $pc_libdir is not $libdir"
static=
[ "$kind" = static ] && static=--static
# pkg_libs MODULE: the link flags; beside shared libraries the static ones are asked for by name.
pkg_libs() {
  if [ -n "$beside" ] && [ "$kind" = static ]; then
    echo "$(pkg-config --static --libs-only-L "$1") -Wl,-Bstatic $(pkg-config --static --libs-only-l "$1") -Wl,-Bdynamic"
  else
    pkg-config $static --libs "$1"
  fi
}
# shellcheck disable=SC2046,SC2086
"$cxx" $cxxflags -std=c++11 -o "$work/pkg-consumer" "$here/consumer.cpp" \
  $(pkg-config $static --cflags tevlightxml) $(pkg_libs tevlightxml) $ldflags || fail "the pkg-config consumer does not build"
run_consumer pkg-config "$work/pkg-consumer"
if has_part check; then
  # shellcheck disable=SC2046,SC2086
  "$cxx" $cxxflags -std=c++11 -o "$work/pkg-check-consumer" "$here/check_consumer.cpp" \
    $(pkg-config $static --cflags tevlightxml-check) $(pkg_libs tevlightxml-check) $ldflags ||
    fail "the pkg-config consumer of the checker does not build"
  run_consumer "pkg-config (checker)" "$work/pkg-check-consumer"
fi
if has_part companion; then
  # shellcheck disable=SC2046,SC2086
  "$cxx" $cxxflags -std=c++17 -o "$work/pkg-companion-consumer" "$here/companion_consumer.cpp" \
    $(pkg-config $static --cflags tevlightxml-companion) $(pkg_libs tevlightxml-companion) $ldflags ||
    fail "the pkg-config consumer of the companion does not build"
  run_consumer "pkg-config (companion)" "$work/pkg-companion-consumer" TEVLightXmlCompanion
fi
echo "consumer ($kind): find_package and pkg-config work against $prefix, for the library${parts:+ and: $parts}"
