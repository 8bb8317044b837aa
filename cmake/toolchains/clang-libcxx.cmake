# clang with LLVM's C++ library (libc++) instead of libstdc++. GoogleTest must be built the same
# way (scripts/legs-deps.sh); the system's expat and libxml2 are C and serve as they are.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-stdlib=libc++")
if(TEVLIGHTXML_DEPS_PREFIX)
  list(PREPEND CMAKE_PREFIX_PATH ${TEVLIGHTXML_DEPS_PREFIX})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TEVLIGHTXML_DEPS_PREFIX)
