# Every fuzz target's kept corpus, replayed without libFuzzer through the support library's
# replay main: each input that ever found a fault stays a regression test in every build that
# registers tests, with any compiler, sanitizers or not.
foreach(fuzzer FuzzParse FuzzRoundTrip FuzzFormatter FuzzTree)
  tevlightxml_test_program(${fuzzer}Replay SOURCES ${PROJECT_SOURCE_DIR}/fuzz/${fuzzer}.cpp
    LINK_LIBRARIES TEVLightXmlFuzzReplayMain)
  add_test(NAME ${fuzzer}.Replay
    COMMAND ${fuzzer}Replay ${PROJECT_SOURCE_DIR}/fuzz/corpus/${fuzzer})
endforeach()
# The XML round trip needs the XML reader and writer, where they are built.
if(TARGET TEVLightXmlXmlObjects)
  tevlightxml_test_program(FuzzXmlRoundTripReplay SOURCES ${PROJECT_SOURCE_DIR}/fuzz/FuzzXmlRoundTrip.cpp
    LIBRARY TEVLightXmlXmlObjects LINK_LIBRARIES TEVLightXmlObjects TEVLightXmlFuzzReplayMain)
  add_test(NAME FuzzXmlRoundTrip.Replay
    COMMAND FuzzXmlRoundTripReplay ${PROJECT_SOURCE_DIR}/fuzz/corpus/FuzzXmlRoundTrip)
endif()
# The checker's, where the checker is built.
if(TARGET TEVLightXmlCheckObjects)
  tevlightxml_test_program(FuzzCheckReplay SOURCES ${PROJECT_SOURCE_DIR}/fuzz/FuzzCheck.cpp
    LIBRARY TEVLightXmlCheckObjects LINK_LIBRARIES TEVLightXmlObjects TEVLightXmlFuzzReplayMain)
  add_test(NAME FuzzCheck.Replay
    COMMAND FuzzCheckReplay ${PROJECT_SOURCE_DIR}/fuzz/corpus/FuzzCheck)
endif()
