# Big-endian 64-bit s390x with Debian's cross compiler; the programs run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
set(tevlightxml_triple s390x-linux-gnu)
set(tevlightxml_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/qemu-linux.cmake)
