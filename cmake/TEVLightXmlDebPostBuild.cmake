# Run by cpack after it made the packages (CPACK_POST_BUILD_SCRIPTS). cpack writes postinst and
# postrm scripts that call ldconfig into every package with a shared library; the runtime
# packages activate the ldconfig trigger instead (cmake/debian/triggers), so those scripts, which
# hold nothing else, are taken out and the package is put together again.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  set(changed OFF)
  foreach(script postinst postrm)
    set(file ${tree}/DEBIAN/${script})
    if(NOT EXISTS ${file})
      continue()
    endif()
    file(STRINGS ${file} lines)
    list(FILTER lines EXCLUDE
      REGEX "^[ \t]*(#!/bin/sh|set -e|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then|ldconfig|fi|)[ \t]*$")
    if(NOT lines)
      file(REMOVE ${file})
      set(changed ON)
    else()
      message(FATAL_ERROR "${package}: ${script} does more than call ldconfig: ${lines}")
    endif()
  endforeach()
  if(changed)
    execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build ${tree} ${package}
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
