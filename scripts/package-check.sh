#!/usr/bin/env bash
# Packaging checks, run by CI. Builds and installs the library the ways users and packagers do,
# and builds a user's program against each result (tests/consumer/):
#   - a configure with default options and no GoogleTest: tests off, library, tool and examples
#     built; forcing the tests on without GoogleTest fails;
#   - shared and static, each installed into a DESTDIR in the Debian multiarch layout
#     (/usr, lib/<multiarch>) and in the lib64 layout, used through find_package and pkg-config;
#   - embedded with add_subdirectory and with FetchContent from this source tree;
#   - the packages of scripts/make-packages.sh: the Debian split (one runtime package per
#     SONAME, the development package with both kinds, the tool with its manual page and
#     completions), each lintian clean, with its contents, Depends, shlibs and trigger; an
#     upgrade from the single package of before; the packages unpacked into a scratch root with
#     dpkg -x, consumers of both kinds built against them and the tool run from there; and the
#     .tar.gz.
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
jobs=3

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

# check_install ROOT PREFIX LIBDIR shared|static|both [debian]: what an install must hold, and
# nothing outside its prefix. ROOT is where it lies on disk (DESTDIR or unpacked), PREFIX and
# LIBDIR as configured. debian: the packages' documents, in Debian's form.
check_install() {
  local root=$1 prefix=$2 libdir=$3 kind=$4 docs=${5:-}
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
    cmake/TEVLightXml/TEVLightXmlConfigVersion.cmake; do
    [ -f "$lib/$file" ] || fail "$lib/$file missing"
  done
  local each
  for each in Shared Static; do
    case $kind in shared) [ $each = Shared ] || continue ;; static) [ $each = Static ] || continue ;; esac
    [ -f "$lib/cmake/TEVLightXml/TEVLightXml${each}Targets.cmake" ] ||
      fail "the CMake package in $lib exports no $each targets"
  done
  if [ "$docs" = debian ]; then
    for each in tevlightxml libtevlightxml-dev "libtevlightxml$major" "libtevlightxmlcheck$major" \
      "libtevlightxmlcompanion$major"; do
      [ -f "$top/share/doc/$each/copyright" ] && [ -f "$top/share/doc/$each/changelog.Debian.gz" ] ||
        fail "the copyright or changelog.Debian.gz of $each is missing"
    done
    [ -f "$top/share/doc/tevlightxml/changelog.gz" ] && [ -f "$top/share/doc/tevlightxml/README.md" ] ||
      fail "the upstream changelog or README of the tool's package is missing"
  else
    for doc in LICENSE CHANGELOG.md README.md; do
      [ -f "$top/share/doc/tevlightxml/$doc" ] || fail "$top/share/doc/tevlightxml/$doc missing"
    done
  fi
  # The tool's manual page (where scdoc made one) and completions.
  if command -v scdoc >/dev/null; then
    [ -f "$top/share/man/man1/tevlightxml.1.gz" ] || fail "the manual page is not installed"
  fi
  [ -f "$top/share/bash-completion/completions/tevlightxml" ] ||
    fail "the bash completion is not installed"
  if [ "$kind" = shared ] || [ "$kind" = both ]; then
    [ -L "$lib/libTEVLightXml.so" ] && [ -L "$lib/libTEVLightXml.so.$major" ] &&
      [ -f "$lib/libTEVLightXml.so.$version" ] || fail "shared library or its links missing in $lib"
    readelf -d "$lib/libTEVLightXml.so.$version" | grep -q "SONAME.*\[libTEVLightXml\.so\.$major\]" ||
      fail "SONAME is not libTEVLightXml.so.$major"
    [ "$kind" = both ] || [ ! -e "$lib/libTEVLightXml.a" ] ||
      fail "a shared build installed libTEVLightXml.a"
    for library in TEVLightXmlCheck TEVLightXmlCompanion; do
      [ -L "$lib/lib$library.so" ] && [ -L "$lib/lib$library.so.$major" ] &&
        [ -f "$lib/lib$library.so.$version" ] || fail "lib$library.so or its links missing in $lib"
      readelf -d "$lib/lib$library.so.$version" | grep -q "SONAME.*\[lib$library\.so\.$major\]" ||
        fail "the SONAME of lib$library is not lib$library.so.$major"
    done
  fi
  if [ "$kind" = static ] || [ "$kind" = both ]; then
    [ -f "$lib/libTEVLightXml.a" ] && [ -f "$lib/libTEVLightXmlCheck.a" ] &&
      [ -f "$lib/libTEVLightXmlCompanion.a" ] || fail "a static library is missing in $lib"
  fi
  if [ "$kind" = static ]; then
    ! ls "$lib"/libTEVLightXml.so* >/dev/null 2>&1 || fail "a static build installed a .so"
    grep -q 'Cflags:.*-DTEVLIGHTXML_STATIC' "$lib/pkgconfig/tevlightxml.pc" ||
      fail "the static .pc does not say TEVLIGHTXML_STATIC"
  elif [ "$kind" = both ]; then
    grep -q '^Cflags.private: -DTEVLIGHTXML_STATIC$' "$lib/pkgconfig/tevlightxml.pc" &&
      grep -q '^Requires.private: expat$' "$lib/pkgconfig/tevlightxml-companion.pc" ||
      fail "the .pc files beside both kinds do not describe the static ones for --static"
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

step "packages: the Debian split and the .tar.gz (scripts/make-packages.sh)"
packages=$work/packages
logged "$work/packages.log" env JOBS=$jobs scripts/make-packages.sh "$packages"
grep -q "^CMAKE_INSTALL_LIBDIR:PATH=lib/$multiarch$" "$packages/shared/CMakeCache.txt" ||
  fail "a build for /usr does not use the multiarch libdir"
arch=$(dpkg --print-architecture)
deb_version=$version-1
core=libtevlightxml$major check=libtevlightxmlcheck$major companion=libtevlightxmlcompanion$major
runtime="$core $check $companion"
deb() { echo "$packages/${1}_${deb_version}_$arch.deb"; }
for name in $runtime libtevlightxml-dev tevlightxml; do
  [ -f "$(deb $name)" ] || fail "$(deb $name) was not made"
  [ "$(dpkg-deb -f "$(deb $name)" Package)" = "$name" ] &&
    [ "$(dpkg-deb -f "$(deb $name)" Version)" = "$deb_version" ] ||
    fail "the name or version of $(deb $name) is wrong"
done
[ "$(ls "$packages"/*.deb | wc -l)" = 5 ] || fail "more packages than the five: $(ls "$packages"/*.deb)"
tgz=$packages/tevlightxml-$version-Linux.tar.gz
[ -f "$tgz" ] || fail "$tgz was not made"

# lintian prints nothing: no error, no warning (information is fine).
if command -v lintian >/dev/null; then
  for name in $runtime libtevlightxml-dev tevlightxml; do
    said=$(lintian --fail-on none "$(deb $name)" 2>/dev/null | grep -v '^I: ' || true)
    [ -z "$said" ] || fail "lintian on $name: $said"
  done
else
  echo "package-check: lintian is not installed; the packages are not linted"
fi

# What each package holds: the runtime packages one library each, the tool package the tool,
# its manual page and completions, the development package the rest.
contents() { dpkg-deb -c "$(deb "$1")" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$'; }
lib=/usr/lib/$multiarch
for pair in "$core:TEVLightXml" "$check:TEVLightXmlCheck" "$companion:TEVLightXmlCompanion"; do
  name=${pair%%:*} library=${pair#*:}
  expected=$(printf '%s\n' "$lib/lib$library.so.$major" "$lib/lib$library.so.$version" \
    "/usr/share/doc/$name/changelog.Debian.gz" "/usr/share/doc/$name/copyright" | sort)
  [ "$(contents "$name" | sort)" = "$expected" ] || fail "$name holds $(contents "$name")"
  dpkg-deb -e "$(deb "$name")" "$work/control-$name"
  [ "$(cat "$work/control-$name/shlibs")" = "lib$library $major $name (>= $deb_version)" ] ||
    fail "the shlibs of $name: $(cat "$work/control-$name/shlibs")"
  [ "$(cat "$work/control-$name/triggers")" = "activate-noawait ldconfig" ] ||
    fail "$name does not trigger ldconfig"
  [ ! -e "$work/control-$name/postinst" ] && [ ! -e "$work/control-$name/postrm" ] ||
    fail "$name has maintainer scripts (the trigger does their work)"
  for field in Breaks Replaces; do
    [ "$(dpkg-deb -f "$(deb "$name")" $field)" = "tevlightxml (<< 1.0.0-1)" ] ||
      fail "$name does not take the files of the single package of before ($field)"
  done
done
contents tevlightxml | grep -v '^/usr/share/doc/tevlightxml/' | sort | tr '\n' ' ' |
  grep -qx "/usr/bin/tevlightxml /usr/share/bash-completion/completions/tevlightxml /usr/share/man/man1/tevlightxml.1.gz /usr/share/zsh/vendor-completions/_tevlightxml " ||
  fail "tevlightxml holds $(contents tevlightxml)"
! contents libtevlightxml-dev | grep -q -e '\.so\.' -e '^/usr/bin/' ||
  fail "libtevlightxml-dev holds a runtime library or a program"
for name in $runtime; do
  dpkg-deb -f "$(deb libtevlightxml-dev)" Depends | grep -q "$name (= $deb_version)" ||
    fail "libtevlightxml-dev does not depend on $name of its version"
  dpkg-deb -f "$(deb tevlightxml)" Depends | grep -q "$name (>= $deb_version)" ||
    fail "tevlightxml does not depend on $name"
done
for name in $check $companion; do
  dpkg-deb -f "$(deb $name)" Depends | grep -q "$core (= $deb_version)" ||
    fail "$name does not depend on the very core it was built with"
done

# Unpacked into one scratch root: every library a binary loads comes from a package that its
# own package depends on (the split ones, or the system's, such as the C++ runtime and expat).
root=$work/root-deb
for name in $runtime libtevlightxml-dev tevlightxml; do
  dpkg-deb -x "$(deb $name)" "$root"
  dpkg-deb -x "$(deb $name)" "$work/alone-$name"
done
check_install "$root" /usr "lib/$multiarch" both debian
for name in $runtime tevlightxml; do
  depends=$(dpkg-deb -f "$(deb $name)" Depends)
  for elf in $(find "$work/alone-$name" -type f \( -name '*.so*' -o -path '*/bin/*' \)); do
    for needed in $(readelf -d "$elf" | sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p'); do
      if [ -e "$root$lib/$needed" ]; then
        owner=$(for each in $runtime; do
          if contents "$each" | grep -qx "$lib/$needed"; then echo "$each"; fi
        done)
      else
        path=$(LD_LIBRARY_PATH=$root$lib ldd "$elf" | sed -n "s|^[[:space:]]*$needed => \([^ ]*\).*|\1|p")
        [ -n "$path" ] || fail "$elf needs $needed, which is not found"
        owner=
        for candidate in "$path" "$(readlink -f "$path")" "${path#/usr}" "/usr$path"; do
          owner=$(dpkg -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1) && [ -n "$owner" ] && break
        done
      fi
      [ -n "$owner" ] || fail "no package owns $needed"
      [ "$owner" = "$name" ] || echo ", $depends," | grep -q ", $owner[ ,]" ||
        fail "$name: Depends ($depends) does not name $owner, which $elf needs for $needed"
    done
  done
done
"$root/usr/bin/tevlightxml" format examples/sample.xml | grep -q "<title>Light &amp; Shade</title>" ||
  fail "the tool of the packages does not run from the scratch root"
if command -v man >/dev/null; then
  said=$(MANPATH=$root/usr/share/man MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings tevlightxml 2>&1 >"$work/manual.txt")
  [ -z "$said" ] || fail "the manual page does not render cleanly: $said"
  grep -q "EXIT STATUS" "$work/manual.txt" || fail "man tevlightxml does not show the manual page"
fi
logged "$work/completion.log" bash tests/doc/bash_completion.sh \
  "$root/usr/share/bash-completion/completions/tevlightxml" "$work/completion"
sh "$consumers" "$root/usr" "$root$lib" both "$version" "$work/consumer-deb"

# An upgrade from the single package of before: the split packages take over its files. dpkg
# is called as apt calls it, which may deconfigure the old package while the new ones unpack.
admin=$work/upgrade/var/lib/dpkg
mkdir -p "$admin/updates" "$admin/info" "$work/old/DEBIAN" "$work/old$lib" "$work/old/usr/bin"
: >"$admin/status"
cp "$root$lib/libTEVLightXml.so.$version" "$work/old$lib/"
cp "$root/usr/bin/tevlightxml" "$work/old/usr/bin/"
printf '%s\n' "Package: tevlightxml" "Version: $version" "Architecture: $arch" \
  "Maintainer: TEVLightXml maintainers <nobody@example.invalid>" \
  "Description: the single package of before" >"$work/old/DEBIAN/control"
logged "$work/old.log" dpkg-deb --root-owner-group --build "$work/old" "$work/old.deb"
dpkg_scratch() {
  dpkg --root="$work/upgrade" --admindir="$admin" --force-not-root --force-depends \
    --force-script-chrootless --auto-deconfigure --log=/dev/null "$@"
}
logged "$work/upgrade-old.log" dpkg_scratch -i "$work/old.deb"
logged "$work/upgrade.log" dpkg_scratch -i $(for name in $runtime libtevlightxml-dev tevlightxml; do deb $name; done)
[ -f "$work/upgrade$lib/libTEVLightXml.so.$version" ] && [ -f "$work/upgrade/usr/bin/tevlightxml" ] ||
  fail "after the upgrade the library or the tool is missing"

mkdir -p "$work/root-tgz"
tar -xzf "$tgz" -C "$work/root-tgz"
top=$work/root-tgz/tevlightxml-$version-Linux
check_install "$top" "" "lib/$multiarch" both
sh "$consumers" "$top" "$top/lib/$multiarch" both "$version" "$work/consumer-tgz"

echo "package-check: all packaging checks passed"
