#!/usr/bin/env bash
# Packaging checks, run by CI. Builds and installs the library the ways users and packagers do,
# and builds a user's program against each result (tests/consumer/):
#   - a configure with default options and no GoogleTest: tests off, library, tool and examples
#     built; forcing the tests on without GoogleTest fails;
#   - shared and static, each installed into a DESTDIR in the Debian multiarch layout
#     (/usr, lib/<multiarch>) and in the lib64 layout, used through find_package and pkg-config;
#   - embedded with add_subdirectory and with FetchContent from this source tree;
#   - the .deb and .tar.gz from cpack: contents, SONAME, Depends, and a consumer against the
#     .deb unpacked into a scratch root.
# Usage: scripts/package-check.sh [WORK_DIR]   (default build/package-check)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
work=$(realpath -m "${1:-build/package-check}")
rm -rf "$work" && mkdir -p "$work"

version=$(sed -n 's/^project(TEVLightXml VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
major=${version%%.*}
multiarch=$(c++ -print-multiarch)
consumers=$source_dir/tests/consumer/build_consumers.sh
jobs=4

step() { echo "== package-check: $*"; }
fail() {
  echo "package-check: FAIL: $*" >&2
  exit 1
}
logged() {  # logged LOG COMMAND...: runs COMMAND, shows LOG only when it fails
  local log=$1
  shift
  "$@" >"$log" 2>&1 || {
    tail -n 60 "$log"
    fail "$* (log: $log)"
  }
}
build() {  # build BUILD_DIR CMAKE_ARGS...: configure (kept in BUILD_DIR.configure.log) and build
  local dir=$1
  shift
  logged "$dir.configure.log" cmake -S "$source_dir" -B "$dir" -G Ninja "$@"
  logged "$dir.build.log" cmake --build "$dir" --parallel "$jobs"
}

# check_install ROOT PREFIX LIBDIR shared|static: what an install must hold, and nothing outside
# its prefix. ROOT is where it lies on disk (DESTDIR or unpacked), PREFIX and LIBDIR as configured.
check_install() {
  local root=$1 prefix=$2 libdir=$3 kind=$4
  local top=$root$prefix lib=$root$prefix/$libdir
  local outside
  outside=$(cd "$root" && find . -mindepth 1 \( -type f -o -type l \) | sed 's/^\.//' |
    grep -v "^${prefix%/}/" || true)
  [ -z "$outside" ] || fail "installed outside $prefix: $outside"
  for header in $(cd "$source_dir/include" && ls ./*.h) TEVLightXmlVersion.h; do
    [ -f "$top/include/TEVLightXml/$header" ] || fail "$top/include/TEVLightXml/$header missing"
  done
  grep -q "^#define TEVLIGHTXML_VERSION_STRING \"$version\"$" \
    "$top/include/TEVLightXml/TEVLightXmlVersion.h" || fail "version header is not $version"
  for file in pkgconfig/tevlightxml.pc pkgconfig/tevlightxml-check.pc \
    pkgconfig/tevlightxml-companion.pc cmake/TEVLightXml/TEVLightXmlConfig.cmake \
    cmake/TEVLightXml/TEVLightXmlConfigVersion.cmake cmake/TEVLightXml/TEVLightXmlTargets.cmake; do
    [ -f "$lib/$file" ] || fail "$lib/$file missing"
  done
  for doc in LICENSE CHANGELOG.md README.md; do
    [ -f "$top/share/doc/tevlightxml/$doc" ] || fail "$top/share/doc/tevlightxml/$doc missing"
  done
  if [ "$kind" = shared ]; then
    [ -L "$lib/libTEVLightXml.so" ] && [ -L "$lib/libTEVLightXml.so.$major" ] &&
      [ -f "$lib/libTEVLightXml.so.$version" ] || fail "shared library or its links missing in $lib"
    readelf -d "$lib/libTEVLightXml.so.$version" | grep -q "SONAME.*\[libTEVLightXml\.so\.$major\]" ||
      fail "SONAME is not libTEVLightXml.so.$major"
    [ ! -e "$lib/libTEVLightXml.a" ] || fail "a shared build installed libTEVLightXml.a"
    for library in TEVLightXmlCheck TEVLightXmlCompanion; do
      [ -L "$lib/lib$library.so" ] && [ -L "$lib/lib$library.so.$major" ] &&
        [ -f "$lib/lib$library.so.$version" ] || fail "lib$library.so or its links missing in $lib"
      readelf -d "$lib/lib$library.so.$version" | grep -q "SONAME.*\[lib$library\.so\.$major\]" ||
        fail "the SONAME of lib$library is not lib$library.so.$major"
    done
  else
    [ -f "$lib/libTEVLightXml.a" ] && [ -f "$lib/libTEVLightXmlCheck.a" ] &&
      [ -f "$lib/libTEVLightXmlCompanion.a" ] || fail "a static library is missing in $lib"
    ! ls "$lib"/libTEVLightXml.so* >/dev/null 2>&1 || fail "a static build installed a .so"
    grep -q 'Cflags:.*-DTEVLIGHTXML_STATIC' "$lib/pkgconfig/tevlightxml.pc" ||
      fail "the static .pc does not say TEVLIGHTXML_STATIC"
  fi
  # The tool finds the library beside it through its run path, wherever the tree was put.
  [ "$("$top/bin/tevlightxml" --version)" = "tevlightxml $version" ] ||
    fail "$top/bin/tevlightxml --version does not say $version"
}

# install_layout BUILD_DIR shared|static PREFIX LIBDIR NAME: reconfigure for the layout, install
# into a DESTDIR, check it and build the consumers against it.
install_layout() {
  local dir=$1 kind=$2 prefix=$3 libdir=$4 name=$5
  local root=$work/root-$name
  build "$dir" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR="$libdir"
  logged "$work/$name.install.log" env DESTDIR="$root" cmake --install "$dir"
  check_install "$root" "$prefix" "$libdir" "$kind"
  sh "$consumers" "$root$prefix" "$root$prefix/$libdir" "$kind" "$version" "$work/consumer-$name"
}

step "default options without GoogleTest"
build "$work/default" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
grep -q "TEVLightXml: tests are off" "$work/default.configure.log" ||
  fail "the configure does not say that the tests are off"
[ ! -e "$work/default/tests" ] || fail "tests were configured without GoogleTest"
for target in "libTEVLightXml.so.$major" "src/companion/libTEVLightXmlCompanion.so.$major" \
  cli/tevlightxml examples/example_build_tree examples/example_build_tree_companion \
  examples/example_walk_file examples/example_reformat; do
  [ -x "$work/default/$target" ] || fail "$target was not built"
done
"$work/default/examples/example_walk_file" examples/sample.xml | grep -q "title: Light & Shade" ||
  fail "example_walk_file does not run"

step "tests forced on without GoogleTest must fail"
if cmake -S "$source_dir" -B "$work/forced" -G Ninja -DTEVLIGHTXML_BUILD_TESTS=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/forced.configure.log" 2>&1; then
  fail "TEVLIGHTXML_BUILD_TESTS=ON configured without GoogleTest"
fi
grep -q "GTest" "$work/forced.configure.log" || fail "the failed configure does not name GTest"

step "shared: DESTDIR installs in /usr lib/$multiarch and /usr lib64"
install_layout "$work/default" shared /usr "lib/$multiarch" shared-multiarch
install_layout "$work/default" shared /usr lib64 shared-lib64

step "static: DESTDIR installs in /usr lib/$multiarch and /usr lib64"
build "$work/static" -DBUILD_SHARED_LIBS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
[ -f "$work/static/libTEVLightXml.a" ] || fail "BUILD_SHARED_LIBS=OFF did not build libTEVLightXml.a"
if readelf -d "$work/static/cli/tevlightxml" | grep -q 'NEEDED.*libTEVLightXml'; then
  fail "the static build's tool loads a shared TEVLightXml"
fi
install_layout "$work/static" static /usr "lib/$multiarch" static-multiarch
install_layout "$work/static" static /usr lib64 static-lib64

step "subproject: add_subdirectory (shared) and FetchContent from a local path (static)"
for embed in add_subdirectory FetchContent; do
  shared=ON
  [ $embed = FetchContent ] && shared=OFF
  dir=$work/subproject-$embed
  logged "$dir.configure.log" cmake -S tests/consumer/subproject -B "$dir" -G Ninja \
    -DTEVLIGHTXML_SOURCE_DIR="$source_dir" -DEMBED=$embed -DBUILD_SHARED_LIBS=$shared
  logged "$dir.build.log" cmake --build "$dir" --parallel "$jobs"
  [ "$("$dir/consumer")" = "TEVLightXml $version" ] || fail "the $embed consumer does not run"
  [ "$("$dir/companion_consumer")" = "TEVLightXml $version" ] ||
    fail "the $embed consumer of the companion does not run"
  needed=$(readelf -d "$dir/consumer" | grep NEEDED)
  if [ $shared = ON ]; then
    echo "$needed" | grep -q "libTEVLightXml\.so\.$major" || fail "$embed: not linked shared"
  elif echo "$needed" | grep -q libTEVLightXml; then
    fail "$embed: BUILD_SHARED_LIBS=OFF of the parent gave a shared TEVLightXml"
  fi
done

step "cpack: .deb and .tar.gz"
package=$work/package
build "$package" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
grep -q "^CMAKE_INSTALL_LIBDIR:PATH=lib/$multiarch$" "$package/CMakeCache.txt" ||
  fail "a build for /usr does not use the multiarch libdir"
(cd "$package" && logged "$package.cpack.log" cpack -G "DEB;TGZ")
deb=$package/tevlightxml_${version}_$(dpkg --print-architecture).deb
tgz=$package/tevlightxml-$version-Linux.tar.gz
[ -f "$deb" ] && [ -f "$tgz" ] || fail "cpack did not make $deb and $tgz"

[ "$(dpkg-deb -f "$deb" Package)" = tevlightxml ] && [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
  fail "the .deb's name or version is wrong"
depends=$(dpkg-deb -f "$deb" Depends)
dpkg-deb -e "$deb" "$work/deb-control"
grep -q "^libTEVLightXml $major tevlightxml (>= $version)$" "$work/deb-control/shlibs" ||
  fail "the .deb's shlibs file does not describe libTEVLightXml.so.$major"
grep -q "^libTEVLightXmlCompanion $major tevlightxml (>= $version)$" "$work/deb-control/shlibs" ||
  fail "the .deb's shlibs file does not describe libTEVLightXmlCompanion.so.$major"
grep -q "ldconfig" "$work/deb-control/postinst" || fail "the .deb does not run ldconfig"
root=$work/root-deb
dpkg-deb -x "$deb" "$root"
check_install "$root" /usr "lib/$multiarch" shared
# Depends must name the package of every library that an installed binary loads from outside the
# package: the C++ runtime for all, expat for the checker's and the companion's libraries.
for elf in $(find "$root" -type f \( -name '*.so*' -o -path '*/bin/*' \)); do
  for needed in $(readelf -d "$elf" | sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p'); do
    [ -e "$root/usr/lib/$multiarch/$needed" ] && continue
    path=$(LD_LIBRARY_PATH=$root/usr/lib/$multiarch ldd "$elf" |
      sed -n "s|^[[:space:]]*$needed => \([^ ]*\).*|\1|p")
    [ -n "$path" ] || fail "$elf needs $needed, which is not found"
    owner=
    for candidate in "$path" "$(readlink -f "$path")" "${path#/usr}" "/usr$path"; do
      owner=$(dpkg -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1) && [ -n "$owner" ] && break
    done
    [ -n "$owner" ] || fail "no package owns $path ($needed)"
    echo ", $depends," | grep -q ", $owner[ ,]" ||
      fail "Depends ($depends) does not name $owner, which $elf needs for $needed"
  done
done
echo "Depends: $depends"
sh "$consumers" "$root/usr" "$root/usr/lib/$multiarch" shared "$version" "$work/consumer-deb"

mkdir -p "$work/root-tgz"
tar -xzf "$tgz" -C "$work/root-tgz"
top=$work/root-tgz/tevlightxml-$version-Linux
check_install "$top" "" "lib/$multiarch" shared
sh "$consumers" "$top" "$top/lib/$multiarch" shared "$version" "$work/consumer-tgz"

echo "package-check: all packaging checks passed"
