#!/bin/sh
# The companion's library carries hidden copies of some of the core's internal objects. None of
# them may define a symbol that the core defines for good (a member of an exported class, the
# vtable and typeinfo of a class with a key function, NullElement, EmptyString): the caller's
# elements must stay the core's. Vague-linkage symbols (the typeinfo of the stream interfaces,
# which every module that uses them makes for itself, weak in the core too) are not such symbols.
# And the copies must be there and hidden, or the companion would reach into the core for them.
# Usage: core_copies.sh CORE_LIBRARY COMPANION_LIBRARY   (both shared, or both static)
# Static libraries: the companion's archive carries none of the core's objects at all, since
# its users link the static core; nothing defined in both.
set -eu
core=$1 companion=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
case $companion in *.a)
  nm --defined-only "$core" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ {print $3}' | sort -u >"$work/core"
  nm --defined-only "$companion" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ {print $3}' | sort -u >"$work/companion"
  [ -s "$work/core" ] && [ -s "$work/companion" ] || { echo "FAILED: no symbols read"; exit 1; }
  if comm -12 "$work/core" "$work/companion" | c++filt | grep .; then
    echo "FAILED: the static companion defines the symbols above, which the static core defines"
    exit 1
  fi
  echo "ok: the static companion carries none of the core's objects"
  exit 0
esac
nm -D --defined-only "$core" | awk '$2 ~ /^[TDBR]$/ {print $3}' | grep -E '^(_Z|NullElement$|EmptyString$)' |
  sort -u >"$work/exported"
nm --defined-only "$companion" | awk '{print $3}' | sort -u >"$work/defined"
[ -s "$work/exported" ] || { echo "the core exports nothing?"; exit 1; }
if comm -12 "$work/exported" "$work/defined" | c++filt | grep .; then
  echo "FAILED: the companion defines the symbols above, which the core exports"
  exit 1
fi
# The direct paths know the library's own element by the address of its typeinfo: the companion
# must reach the core's, never make its own. (The interface's typeinfo, which sanitizer checks
# make every module emit, is compared by name.)
if nm -C --defined-only "$companion" |
    grep -E ' (typeinfo|typeinfo name|vtable) for (TEVLightXmlElement|TEVUnicodeString)$'; then
  echo "FAILED: the companion has its own typeinfo or vtable of a core class"
  exit 1
fi
for internal in 'TEVLightXmlRecords::Destroy(' 'TEVLightXmlInternal::TEVLightXmlPool::NewBlock(' \
    'TEVLightXmlInternal::FlushBuffer('; do
  nm -C --defined-only "$companion" | grep -qF " t $internal" ||
    { echo "FAILED: no hidden copy of $internal in the companion"; exit 1; }
done
echo "ok: the companion's copies of the core's internals are hidden and define no core symbol"
