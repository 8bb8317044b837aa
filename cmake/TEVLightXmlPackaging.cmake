# What an install holds beside the libraries and headers: the pkg-config files, the CMake package,
# the documents, and the packages that cpack makes of it all (cmake/TEVLightXmlDebian.cmake).
# Included last by the top-level CMakeLists.txt, once every library is known.
#
# A library that links another package (the checker links expat) describes itself with
#   tevlightxml_install_pkgconfig(MODULE tevlightxml-check TARGET TEVLightXmlCheck
#     NAME "TEVLightXml Check" DESCRIPTION "..." REQUIRES tevlightxml STATIC_REQUIRES expat)
#   set_property(GLOBAL APPEND PROPERTY TEVLIGHTXML_STATIC_DEPENDENCIES EXPAT)
# anywhere before this file is included; the CMake package then finds EXPAT for a static build.
# The companion's library (TEVLightXml::Companion, tevlightxml-companion.pc) links expat and
# iconv likewise.
# The .deb's Depends come from the installed binaries themselves, and the packages between them.
#
# Components, each one package of the split (runtime libraries, development files, the tool):
#   core, check, companion  the shared libraries         libtevlightxml1, libtevlightxmlcheck1, ...
#   dev, static             headers, links, .a, CMake    libtevlightxml-dev
#   tool                    the tool, manual, completion tevlightxml
#   doc                     README, CHANGELOG.md, LICENSE (an install's own; the packages carry
#                           them in Debian's form)

include(CMakePackageConfigHelpers)

get_target_property(tevlightxml_type TEVLightXml TYPE)
if(tevlightxml_type STREQUAL "STATIC_LIBRARY")
  set(TEVLIGHTXML_STATIC_BUILD ON)
  set(tevlightxml_kind Static)
else()
  set(TEVLIGHTXML_STATIC_BUILD OFF)
  set(tevlightxml_kind Shared)
endif()

# The development package holds both kinds, from a second build of this source with
# BUILD_SHARED_LIBS=OFF (scripts/make-packages.sh makes both). Its pkg-config files then describe
# the shared libraries and, for --static, what the static ones link.
set(TEVLIGHTXML_PACKAGE_STATIC_DIR "" CACHE PATH
  "A static build of this source whose libraries the packages carry beside this build's shared ones")
set(TEVLIGHTXML_PC_BOTH_KINDS OFF)
if(NOT TEVLIGHTXML_STATIC_BUILD AND TEVLIGHTXML_PACKAGE_STATIC_DIR)
  if(NOT EXISTS ${TEVLIGHTXML_PACKAGE_STATIC_DIR}/cmake_install.cmake)
    message(FATAL_ERROR "TEVLightXml: TEVLIGHTXML_PACKAGE_STATIC_DIR "
      "(${TEVLIGHTXML_PACKAGE_STATIC_DIR}) is not a configured build of this source")
  endif()
  set(TEVLIGHTXML_PC_BOTH_KINDS ON)
endif()

tevlightxml_install_pkgconfig(MODULE tevlightxml TARGET TEVLightXml NAME TEVLightXml
  DESCRIPTION "Light, forgiving XML parser and writer over UTF-16 element trees")
if(TARGET TEVLightXmlCheck)
  tevlightxml_install_pkgconfig(MODULE tevlightxml-check TARGET TEVLightXmlCheck
    NAME "TEVLightXml Check"
    DESCRIPTION "Where a document is not XML, and where the TEVLightXml parse reads it otherwise"
    REQUIRES tevlightxml STATIC_REQUIRES expat)
endif()
if(TARGET TEVLightXmlCompanion)
  # iconv is part of the C library on glibc; elsewhere a static link names libiconv.
  set(tevlightxml_iconv_libs "")
  if(NOT Iconv_IS_BUILT_IN)
    set(tevlightxml_iconv_libs -liconv)
  endif()
  tevlightxml_install_pkgconfig(MODULE tevlightxml-companion TARGET TEVLightXmlCompanion
    NAME "TEVLightXml Companion"
    DESCRIPTION "Everyday C++17 over TEVLightXml: one-call loading and saving, views, encodings"
    REQUIRES tevlightxml STATIC_REQUIRES expat STATIC_LIBS ${tevlightxml_iconv_libs})
endif()

# CMake package: the exported targets of each kind and the version rule (same major version). Both
# kinds install the same TEVLightXmlConfig.cmake, which loads the targets of one of them and, for
# the static ones, the packages that they link.
get_property(TEVLIGHTXML_FIND_DEPENDENCIES GLOBAL PROPERTY TEVLIGHTXML_STATIC_DEPENDENCIES)
list(REMOVE_DUPLICATES TEVLIGHTXML_FIND_DEPENDENCIES)
set(tevlightxml_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/TEVLightXml)
set(tevlightxml_export_component dev)
if(TEVLIGHTXML_STATIC_BUILD)
  set(tevlightxml_export_component static)
endif()
install(EXPORT TEVLightXmlTargets NAMESPACE TEVLightXml:: DESTINATION ${tevlightxml_cmake_dir}
  FILE TEVLightXml${tevlightxml_kind}Targets.cmake COMPONENT ${tevlightxml_export_component})
configure_package_config_file(cmake/TEVLightXmlConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TEVLightXmlConfig.cmake INSTALL_DESTINATION ${tevlightxml_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TEVLightXmlConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TEVLightXmlConfig.cmake
  ${PROJECT_BINARY_DIR}/TEVLightXmlConfigVersion.cmake DESTINATION ${tevlightxml_cmake_dir}
  COMPONENT dev)

install(FILES LICENSE CHANGELOG.md README.md DESTINATION ${TEVLIGHTXML_INSTALL_DOCDIR}
  COMPONENT doc)

# Packages: only for this project's own build, never for a parent that includes it.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()
include(cmake/TEVLightXmlDebian.cmake)
