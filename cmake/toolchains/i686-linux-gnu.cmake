# 32-bit x86 with Debian's cross compiler; the programs run under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(tevlightxml_triple i686-linux-gnu)
set(tevlightxml_qemu qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/qemu-linux.cmake)
