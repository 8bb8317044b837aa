# tevlightxml_test_program(<target> SOURCES ... [GTEST] [LIBRARY <lib>] [LINK_LIBRARIES ...]
#                          [COMPILE_OPTIONS ...] [LINK_OPTIONS ...])
# One program of the tests, the fuzzers or the replays: its sources over the library's objects
# (or LIBRARY), the shared test support and the warnings, with the corpus folder known as
# TEVLIGHTXML_CORPUS_DIR. GTEST links GoogleTest and registers the program's cases; otherwise
# the caller adds its tests.
function(tevlightxml_test_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "GTEST" "LIBRARY"
    "SOURCES;LINK_LIBRARIES;COMPILE_OPTIONS;LINK_OPTIONS")
  if(NOT arg_LIBRARY)
    set(arg_LIBRARY TEVLightXmlObjects)
  endif()
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARY} TEVLightXmlTestSupport
    TEVLightXmlWarnings ${arg_LINK_LIBRARIES})
  target_compile_definitions(${target} PRIVATE
    TEVLIGHTXML_CORPUS_DIR="${TEVLIGHTXML_CORPUS_DIR}")
  target_compile_options(${target} PRIVATE ${arg_COMPILE_OPTIONS})
  target_link_options(${target} PRIVATE ${arg_LINK_OPTIONS})
  if(arg_GTEST)
    target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

# tevlightxml_runner(<target> <folder> <variable> [TEXT_OUTPUT])
# What a test script runs for target: the program itself, or, when the build is for another
# system, a script of the same name in folder that runs it under CMAKE_CROSSCOMPILING_EMULATOR.
# TEXT_OUTPUT: the program prints text to standard output in the system's text mode, whose line
# ends (CR LF on Windows) the script gives as LF; the exit code stays the program's.
function(tevlightxml_runner target folder variable)
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "' '" emulator)
    set(run "'${emulator}' '$<TARGET_FILE:${target}>' \"$@\"")
    if(ARGV3 STREQUAL "TEXT_OUTPUT" AND WIN32)
      string(CONCAT script "out=$(mktemp) || exit 1\n${run} >\"$out\"\ncode=$?\n"
        "tr -d '\\r' <\"$out\"\nrm -f \"$out\"\nexit $code\n")
    else()
      set(script "exec ${run}\n")
    endif()
    file(GENERATE OUTPUT ${folder}/${target} CONTENT "#!/bin/sh\n${script}"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
        WORLD_READ WORLD_EXECUTE)
    set(${variable} ${folder}/${target} PARENT_SCOPE)
  else()
    set(${variable} $<TARGET_FILE:${target}> PARENT_SCOPE)
  endif()
endfunction()
