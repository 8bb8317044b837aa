# Every fuzz target's kept corpus, replayed without libFuzzer through the support library's
# replay main: each input that ever found a fault stays a regression test in every build that
# registers tests, with any compiler, sanitizers or not.
foreach(fuzzer FuzzParse FuzzRoundTrip FuzzFormatter FuzzTree)
  tevlightxml_test_program(${fuzzer}Replay SOURCES ${PROJECT_SOURCE_DIR}/fuzz/${fuzzer}.cpp
    LINK_LIBRARIES TEVLightXmlFuzzReplayMain)
  add_test(NAME ${fuzzer}.Replay
    COMMAND ${fuzzer}Replay ${PROJECT_SOURCE_DIR}/fuzz/corpus/${fuzzer})
endforeach()
# The additions' fuzzers need their addition's objects, where the addition is built: the XML
# round trip the XML reader and writer, FuzzCheck the checker.
foreach(fuzzer_objects FuzzXmlRoundTrip:TEVLightXmlXmlObjects FuzzCheck:TEVLightXmlCheckObjects)
  string(REPLACE ":" ";" pair ${fuzzer_objects})
  list(GET pair 0 fuzzer)
  list(GET pair 1 objects)
  if(TARGET ${objects})
    tevlightxml_test_program(${fuzzer}Replay SOURCES ${PROJECT_SOURCE_DIR}/fuzz/${fuzzer}.cpp
      LIBRARY ${objects} LINK_LIBRARIES TEVLightXmlObjects TEVLightXmlFuzzReplayMain)
    add_test(NAME ${fuzzer}.Replay
      COMMAND ${fuzzer}Replay ${PROJECT_SOURCE_DIR}/fuzz/corpus/${fuzzer})
  endif()
endforeach()
