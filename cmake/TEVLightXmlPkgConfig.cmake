# tevlightxml_install_pkgconfig(): the pkg-config file of one installed library. Included early,
# so that every library can describe itself where it is defined.
#
# The file's prefix is computed from the file's own place, as deep as the libdir really is (lib,
# lib64, lib/x86_64-linux-gnu), so an install moved by DESTDIR, by `cmake --install --prefix` or
# by unpacking the .tar.gz still describes itself. Absolute directories stay as given.
# STATIC_REQUIRES and STATIC_LIBS are what a static link of the library needs; a shared build
# leaves them out, so its users need none of those packages, unless the static libraries are
# installed beside it (TEVLIGHTXML_PC_BOTH_KINDS, the development package).
function(tevlightxml_install_pkgconfig)
  cmake_parse_arguments(PARSE_ARGV 0 pc "" "MODULE;TARGET;NAME;DESCRIPTION"
    "REQUIRES;STATIC_REQUIRES;STATIC_LIBS")
  cmake_path(SET libdir NORMALIZE "${CMAKE_INSTALL_LIBDIR}")
  cmake_path(SET includedir NORMALIZE "${CMAKE_INSTALL_INCLUDEDIR}")
  if(IS_ABSOLUTE "${libdir}")
    set(TEVLIGHTXML_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
    set(TEVLIGHTXML_PC_LIBDIR "${libdir}")
  else()
    file(RELATIVE_PATH up "/root/${libdir}/pkgconfig" "/root")
    string(REGEX REPLACE "/$" "" up "${up}")
    set(TEVLIGHTXML_PC_PREFIX "\${pcfiledir}/${up}")
    set(TEVLIGHTXML_PC_LIBDIR "\${prefix}/${libdir}")
  endif()
  if(IS_ABSOLUTE "${includedir}")
    set(TEVLIGHTXML_PC_INCLUDEDIR "${includedir}/TEVLightXml")
  else()
    set(TEVLIGHTXML_PC_INCLUDEDIR "\${prefix}/${includedir}/TEVLightXml")
  endif()
  get_target_property(library ${pc_TARGET} OUTPUT_NAME)
  if(NOT library)
    set(library ${pc_TARGET})
  endif()
  get_target_property(type ${pc_TARGET} TYPE)
  set(TEVLIGHTXML_PC_NAME "${pc_NAME}")
  set(TEVLIGHTXML_PC_DESCRIPTION "${pc_DESCRIPTION}")
  set(TEVLIGHTXML_PC_LIBRARY "${library}")
  list(JOIN pc_REQUIRES ", " TEVLIGHTXML_PC_REQUIRES)
  set(TEVLIGHTXML_PC_REQUIRES_PRIVATE "")
  set(TEVLIGHTXML_PC_LIBS_PRIVATE "")
  set(TEVLIGHTXML_PC_CFLAGS "")
  set(TEVLIGHTXML_PC_CFLAGS_PRIVATE "")
  if(type STREQUAL "STATIC_LIBRARY" OR TEVLIGHTXML_PC_BOTH_KINDS)
    list(JOIN pc_STATIC_REQUIRES ", " TEVLIGHTXML_PC_REQUIRES_PRIVATE)
    list(JOIN pc_STATIC_LIBS " " TEVLIGHTXML_PC_LIBS_PRIVATE)
  endif()
  # Beside the shared libraries, the static ones are what --static asks for.
  if(type STREQUAL "STATIC_LIBRARY")
    set(TEVLIGHTXML_PC_CFLAGS " -DTEVLIGHTXML_STATIC")
  elseif(TEVLIGHTXML_PC_BOTH_KINDS)
    set(TEVLIGHTXML_PC_CFLAGS_PRIVATE "-DTEVLIGHTXML_STATIC")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/tevlightxml.pc.in
    ${PROJECT_BINARY_DIR}/pkgconfig/${pc_MODULE}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${pc_MODULE}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endfunction()
