# What the Linux cross toolchains share: Debian's cross compiler for tevlightxml_triple, its
# programs run by qemu-user (tevlightxml_qemu), GoogleTest, expat and libxml2 from
# TEVLIGHTXML_DEPS_PREFIX (scripts/legs-deps.sh). The including file sets the three variables.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${tevlightxml_triple}-gcc)
set(CMAKE_CXX_COMPILER ${tevlightxml_triple}-g++)
# The host may hold another build of the same libc (/lib32 for wine, say), which the loader
# would take before the cross one; the loader must not mix the two. iconv's modules come from
# the target's libc6 package, for the programs only: the host's iconv, which the tool's tests
# run, keeps its own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${tevlightxml_qemu} -L /usr/${tevlightxml_triple}
  -E LD_LIBRARY_PATH=/usr/${tevlightxml_triple}/lib -E GCONV_PATH=${TEVLIGHTXML_DEPS_PREFIX}/gconv)
# Nothing is taken from the host's folders, whose libraries are for another processor.
set(CMAKE_FIND_ROOT_PATH /usr/${tevlightxml_triple} ${TEVLIGHTXML_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TEVLIGHTXML_DEPS_PREFIX)
