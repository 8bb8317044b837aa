# Big-endian 64-bit s390x with Debian's cross compiler; the programs run under qemu-s390x.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
# The host may hold another build of the same libc (/lib32 for wine, say), which the loader
# would take before the cross one; the loader must not mix the two.
# iconv's modules come from the target's libc6 package (scripts/legs-deps.sh), for the programs
# only: the host's own iconv, which the tool's tests run, keeps its own.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/s390x-linux-gnu
  -E LD_LIBRARY_PATH=/usr/s390x-linux-gnu/lib -E GCONV_PATH=${TEVLIGHTXML_DEPS_PREFIX}/gconv)
# GoogleTest and expat, cross-built by scripts/legs-deps.sh; nothing is taken from the host's
# folders, whose libraries are for another processor.
set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu ${TEVLIGHTXML_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TEVLIGHTXML_DEPS_PREFIX)
