# What an install holds beside the libraries and headers: the pkg-config files, the CMake package,
# the documents, and the .deb and .tar.gz that cpack makes of it all. Included last by the
# top-level CMakeLists.txt, once every library is known.
#
# A library that links another package (the checker links expat) describes itself with
#   tevlightxml_install_pkgconfig(MODULE tevlightxml-check TARGET TEVLightXmlCheck
#     NAME "TEVLightXml Check" DESCRIPTION "..." REQUIRES tevlightxml STATIC_REQUIRES expat)
#   set_property(GLOBAL APPEND PROPERTY TEVLIGHTXML_STATIC_DEPENDENCIES EXPAT)
# anywhere before this file is included; the CMake package then finds EXPAT for a static build.
# The companion's library (TEVLightXml::Companion, tevlightxml-companion.pc) links expat and
# iconv likewise.
# The .deb's Depends come from the installed binaries themselves.

include(CMakePackageConfigHelpers)

get_target_property(tevlightxml_type TEVLightXml TYPE)
if(tevlightxml_type STREQUAL "STATIC_LIBRARY")
  set(TEVLIGHTXML_STATIC_BUILD ON)
else()
  set(TEVLIGHTXML_STATIC_BUILD OFF)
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

# CMake package: the exported targets, the version rule (same major version) and, for a static
# build, the packages its libraries link.
set(TEVLIGHTXML_FIND_DEPENDENCIES "")
if(TEVLIGHTXML_STATIC_BUILD)
  get_property(TEVLIGHTXML_FIND_DEPENDENCIES GLOBAL PROPERTY TEVLIGHTXML_STATIC_DEPENDENCIES)
  list(REMOVE_DUPLICATES TEVLIGHTXML_FIND_DEPENDENCIES)
endif()
set(tevlightxml_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/TEVLightXml)
install(EXPORT TEVLightXmlTargets NAMESPACE TEVLightXml:: DESTINATION ${tevlightxml_cmake_dir})
configure_package_config_file(cmake/TEVLightXmlConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TEVLightXmlConfig.cmake INSTALL_DESTINATION ${tevlightxml_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TEVLightXmlConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TEVLightXmlConfig.cmake
  ${PROJECT_BINARY_DIR}/TEVLightXmlConfigVersion.cmake DESTINATION ${tevlightxml_cmake_dir})

install(FILES LICENSE CHANGELOG.md README.md DESTINATION ${TEVLIGHTXML_INSTALL_DOCDIR})

# Packages: only for this project's own build, never for a parent that includes it.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(CPACK_PACKAGE_NAME tevlightxml)
set(CPACK_PACKAGE_VENDOR "TEVLightXml")
set(CPACK_PACKAGE_CONTACT "TEVLightXml maintainers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Light, forgiving XML parser and writer over UTF-16 element trees")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A C++ library that reads UTF-8 XML into a tree of reference-counted elements\n"
  "and writes such a tree back as UTF-8 XML, over memory and file streams.\n"
  "This package holds the library, its headers, its CMake package and pkg-config\n"
  "file, and the tevlightxml command-line tool.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR TGZ)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git" "/build[^/]*/" "/\\.cache/" "/out/")

# The .deb needs the Debian layout (/usr with the multiarch libdir), which GNUInstallDirs picks
# when the build is configured for /usr; a build for another prefix makes the .tar.gz only.
find_program(TEVLIGHTXML_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND TEVLIGHTXML_DPKG_SHLIBDEPS)
  list(APPEND CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
  # Depends: whatever the installed library, checker and tool link, as dpkg-shlibdeps finds it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # A shlibs file for packages built against this one, and ldconfig on install and removal.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
elseif(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "TEVLightXml: cpack makes the .tar.gz; the .deb needs "
    "-DCMAKE_INSTALL_PREFIX=/usr")
endif()
include(CPack)
