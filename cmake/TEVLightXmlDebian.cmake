# The packages that cpack makes: a .tar.gz of the whole install, and, for a build configured for
# /usr, the Debian split, one package per component group:
#   libtevlightxml1, libtevlightxmlcheck1, libtevlightxmlcompanion1  one per SONAME
#   libtevlightxml-dev   headers, the unversioned links, both kinds' CMake package, the .pc
#                        files, and the static libraries of TEVLIGHTXML_PACKAGE_STATIC_DIR
#   tevlightxml          the tool, its manual page and its bash and zsh completions
# Included by cmake/TEVLightXmlPackaging.cmake for a top-level build.

set(TEVLIGHTXML_PACKAGE_MAINTAINER
  "TEVLightXml maintainers <maintainers@users.noreply.c-seed-e8477c26.example>" CACHE STRING
  "The packages' Maintainer, as Name <address>")
set(TEVLIGHTXML_DEBIAN_REVISION 1 CACHE STRING "The Debian revision of the packages' version")
# Up to this version one package held everything; the split packages take over its files.
set(tevlightxml_unsplit_before 1.0.0-1)

set(CPACK_PACKAGE_NAME tevlightxml)
set(CPACK_PACKAGE_VENDOR "TEVLightXml")
set(CPACK_PACKAGE_CONTACT "${TEVLIGHTXML_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# No summary of the whole: each package's description begins with its own.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR TGZ)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/[.]git" "/build[^/]*/" "/[.]cache/" "/out/")
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};TEVLightXml;ALL;/")
if(TEVLIGHTXML_PC_BOTH_KINDS)
  # Only the static half's own files: the rest is the same as this build's.
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${TEVLIGHTXML_PACKAGE_STATIC_DIR};TEVLightXml;static;/")
  # The list of components that cpack takes from a project named with "static" when it makes
  # one package per component; an archive of the whole install takes the component itself.
  set(CPACK_COMPONENTS_STATIC static)
endif()

find_program(TEVLIGHTXML_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(TEVLIGHTXML_DPKG_DEB dpkg-deb)
find_program(TEVLIGHTXML_GZIP gzip)
find_program(TEVLIGHTXML_FILE file)
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "TEVLightXml: cpack makes the .tar.gz; the .deb packages need "
    "-DCMAKE_INSTALL_PREFIX=/usr")
  include(CPack)
  return()
elseif(NOT TEVLIGHTXML_DPKG_SHLIBDEPS OR NOT TEVLIGHTXML_DPKG_DEB OR NOT TEVLIGHTXML_GZIP
       OR NOT TEVLIGHTXML_FILE)
  message(STATUS "TEVLightXml: cpack makes the .tar.gz; the .deb packages need dpkg-dev, file "
    "and gzip")
  include(CPack)
  return()
elseif(TARGET tevlightxml AND NOT TEVLIGHTXML_SCDOC)
  message(WARNING "TEVLightXml: the tool's package will have no manual page (install scdoc)")
elseif(NOT TEVLIGHTXML_PC_BOTH_KINDS)
  message(STATUS "TEVLightXml: the .deb packages carry no static libraries; "
    "scripts/make-packages.sh builds both kinds")
endif()

list(APPEND CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL core dev static tool)
set(tevlightxml_runtime_components core)
if(TARGET TEVLightXmlCheck)
  list(APPEND CPACK_COMPONENTS_ALL check)
  list(APPEND tevlightxml_runtime_components check)
endif()
if(TARGET TEVLightXmlCompanion)
  list(APPEND CPACK_COMPONENTS_ALL companion)
  list(APPEND tevlightxml_runtime_components companion)
endif()
set(CPACK_COMPONENT_DEV_GROUP devel)
set(CPACK_COMPONENT_STATIC_GROUP devel)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TEVLIGHTXML_DEBIAN_REVISION})
set(tevlightxml_deb_version ${PROJECT_VERSION}-${TEVLIGHTXML_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries of this build that the others link: their packages are named below, so
# dpkg-shlibdeps need not know them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}
  ${PROJECT_BINARY_DIR}/src/check ${PROJECT_BINARY_DIR}/src/companion)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The dynamic linker's cache is refreshed by a trigger; the post-build step takes out the
# ldconfig calls that cpack writes into maintainer scripts (cmake/TEVLightXmlDebPostBuild.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/TEVLightXmlDebPostBuild.cmake)

set(tevlightxml_major ${PROJECT_VERSION_MAJOR})
set(tevlightxml_core_package libtevlightxml${tevlightxml_major})
set(CPACK_DEBIAN_CORE_PACKAGE_NAME ${tevlightxml_core_package})
set(CPACK_DEBIAN_CHECK_PACKAGE_NAME libtevlightxmlcheck${tevlightxml_major})
set(CPACK_DEBIAN_COMPANION_PACKAGE_NAME libtevlightxmlcompanion${tevlightxml_major})
set(CPACK_DEBIAN_DEVEL_PACKAGE_NAME libtevlightxml-dev)
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME tevlightxml)

set(tevlightxml_about
  "TEVLightXml reads UTF-8 XML into a tree of reference-counted elements and\n"
  "writes such a tree back as UTF-8 XML, over memory and file streams.")
string(CONCAT CPACK_DEBIAN_CORE_DESCRIPTION
  "light, forgiving XML parser and writer for C++\n" ${tevlightxml_about} "\n"
  "\n"
  "This package holds the shared library libTEVLightXml.")
string(CONCAT CPACK_DEBIAN_CHECK_DESCRIPTION
  "TEVLightXml checker: where a document departs from XML\n" ${tevlightxml_about} "\n"
  "\n"
  "This package holds the shared library libTEVLightXmlCheck, which tells where a\n"
  "document is not XML and where the forgiving parse reads it otherwise.")
string(CONCAT CPACK_DEBIAN_COMPANION_DESCRIPTION
  "TEVLightXml companion: everyday C++17 loading and saving\n" ${tevlightxml_about} "\n"
  "\n"
  "This package holds the shared library libTEVLightXmlCompanion: one-call\n"
  "loading and saving with reasons, an XML reader and writer, encodings and the\n"
  "safe replacement of files.")
string(CONCAT CPACK_DEBIAN_DEVEL_DESCRIPTION
  "TEVLightXml development files\n" ${tevlightxml_about} "\n"
  "\n"
  "This package holds the headers, the static libraries, the CMake package\n"
  "(shared and static targets) and the pkg-config files of the library, the\n"
  "checker and the companion.")
string(CONCAT CPACK_DEBIAN_TOOL_DESCRIPTION
  "format, compact, outline and check XML files\n" ${tevlightxml_about} "\n"
  "\n"
  "This package holds the command-line tool tevlightxml, which formats and\n"
  "compacts XML documents (in place, safely), prints an outline of their tree\n"
  "and tells where a file is not XML.")

set(CPACK_DEBIAN_CORE_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_CHECK_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_COMPANION_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVEL_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION text)

# The checker and the companion carry hidden copies of core internals that work on the core's
# records, so each wants the very core it was built with.
set(CPACK_DEBIAN_CHECK_PACKAGE_DEPENDS "${tevlightxml_core_package} (= ${tevlightxml_deb_version})")
set(CPACK_DEBIAN_COMPANION_PACKAGE_DEPENDS
  "${tevlightxml_core_package} (= ${tevlightxml_deb_version})")
set(tevlightxml_dev_depends "")
set(tevlightxml_tool_depends "")
foreach(component IN LISTS tevlightxml_runtime_components)
  string(TOUPPER ${component} COMPONENT)
  list(APPEND tevlightxml_dev_depends
    "${CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME} (= ${tevlightxml_deb_version})")
  list(APPEND tevlightxml_tool_depends
    "${CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME} (>= ${tevlightxml_deb_version})")
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_BREAKS "tevlightxml (<< ${tevlightxml_unsplit_before})")
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_REPLACES "tevlightxml (<< ${tevlightxml_unsplit_before})")
endforeach()
# Static users link expat too, and the .pc files name it for --static.
if(TARGET TEVLightXmlCheck OR TARGET TEVLightXmlCompanion)
  list(APPEND tevlightxml_dev_depends libexpat1-dev)
endif()
list(JOIN tevlightxml_dev_depends ", " CPACK_DEBIAN_DEVEL_PACKAGE_DEPENDS)
list(JOIN tevlightxml_tool_depends ", " CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_DEVEL_PACKAGE_BREAKS "tevlightxml (<< ${tevlightxml_unsplit_before})")
set(CPACK_DEBIAN_DEVEL_PACKAGE_REPLACES "tevlightxml (<< ${tevlightxml_unsplit_before})")

# Every package carries its copyright and Debian changelog, in Debian's form. They are installed
# only into the packages (EXCLUDE_FROM_ALL: not by a plain install, nor into the .tar.gz).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE tevlightxml_license)
string(REGEX REPLACE "^.*(Permission is hereby granted)" "\\1" tevlightxml_license
  "${tevlightxml_license}")
string(STRIP "${tevlightxml_license}" tevlightxml_license)
string(REGEX REPLACE "\n\n" "\n.\n" tevlightxml_license "${tevlightxml_license}")
string(REPLACE "\n" "\n " TEVLIGHTXML_LICENSE_BODY " ${tevlightxml_license}")
set(TEVLIGHTXML_DEBIAN_VERSION ${tevlightxml_deb_version})
set(TEVLIGHTXML_SOVERSION ${tevlightxml_major})
# SOURCE_DATE_EPOCH, when set, makes the date and with it the package reproducible.
string(TIMESTAMP TEVLIGHTXML_DEBIAN_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(tevlightxml_debian_dir ${PROJECT_BINARY_DIR}/debian)
configure_file(cmake/debian/copyright.in ${tevlightxml_debian_dir}/copyright @ONLY)
configure_file(cmake/debian/changelog.in ${tevlightxml_debian_dir}/changelog @ONLY)
# gzip -9n: the most compression, and no name or time that would make each build differ.
function(tevlightxml_gzip input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${TEVLIGHTXML_GZIP} -9nc ${input} > ${output}
    DEPENDS ${input} VERBATIM)
endfunction()
tevlightxml_gzip(${tevlightxml_debian_dir}/changelog ${tevlightxml_debian_dir}/changelog.Debian.gz)
tevlightxml_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${tevlightxml_debian_dir}/changelog.gz)
add_custom_target(TEVLightXmlDebianDocs ALL
  DEPENDS ${tevlightxml_debian_dir}/changelog.Debian.gz ${tevlightxml_debian_dir}/changelog.gz)
foreach(component IN LISTS tevlightxml_runtime_components ITEMS devel tool)
  string(TOUPPER ${component} COMPONENT)
  set(install_component ${component})
  if(component STREQUAL "devel")
    set(install_component dev)
  endif()
  install(FILES ${tevlightxml_debian_dir}/copyright ${tevlightxml_debian_dir}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME}
    COMPONENT ${install_component} EXCLUDE_FROM_ALL)
endforeach()
# The tool's package has the upstream documents under the names Debian gives them.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${tevlightxml_debian_dir}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_TOOL_PACKAGE_NAME}
  COMPONENT tool EXCLUDE_FROM_ALL)

include(CPack)
