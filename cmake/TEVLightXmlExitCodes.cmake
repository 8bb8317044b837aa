# The tool's exit codes are written once, in doc/exit-codes.txt, and rendered from there into the
# three places that show them: the --help text (a header the tool includes), the manual page and
# the table in README.md.
#
# Included: tevlightxml_exit_codes(SOURCE <file> [HELP <var>] [SCDOC <var>] [MARKDOWN <var>]).
# As a script, it holds README.md to the source, or with -DUPDATE=ON rewrites its table:
#   cmake -DREADME=README.md [-DUPDATE=ON] -P cmake/TEVLightXmlExitCodes.cmake

# The help text's lines are at most this long, as the rest of --help.
set(TEVLIGHTXML_EXIT_CODES_HELP_WIDTH 86)
set(TEVLIGHTXML_EXIT_CODES_BEGIN "<!-- exit codes: made from doc/exit-codes.txt -->")
set(TEVLIGHTXML_EXIT_CODES_END "<!-- end of exit codes -->")

# Wraps TEXT at the help width after a first line's PREFIX; later lines are indented as far.
function(tevlightxml_wrap_help out prefix text)
  string(LENGTH "${prefix}" indent_length)
  string(REPEAT " " ${indent_length} indent)
  # Semicolons are CMake's list separator: kept aside while the words are a list.
  string(ASCII 1 aside)
  string(REPLACE ";" "${aside}" text "${text}")
  string(REPLACE " " ";" words "${text}")
  set(lines "")
  set(line "${prefix}")
  set(line_has_word OFF)
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(line_has_word AND length GREATER TEVLIGHTXML_EXIT_CODES_HELP_WIDTH)
      string(APPEND lines "${line}\n")
      set(line "${indent}${word}")
    elseif(line_has_word)
      string(APPEND line " ${word}")
    else()
      string(APPEND line "${word}")
    endif()
    set(line_has_word ON)
  endforeach()
  string(APPEND lines "${line}\n")
  string(REPLACE "${aside}" ";" lines "${lines}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(tevlightxml_exit_codes)
  cmake_parse_arguments(PARSE_ARGV 0 ec "" "SOURCE;HELP;SCDOC;MARKDOWN" "")
  file(STRINGS "${ec_SOURCE}" entries REGEX "^[0-9]+\t")
  set(help "Exit codes:\n")
  set(scdoc "")
  set(markdown "| code | meaning |\n|---|---|\n")
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "^([0-9]+)\t(.*)$" matched "${entry}")
    set(code ${CMAKE_MATCH_1})
    set(meaning "${CMAKE_MATCH_2}")
    string(REPLACE "`" "" plain "${meaning}")
    tevlightxml_wrap_help(lines "  ${code}  " "${plain}")
    string(APPEND help "${lines}")
    string(REGEX REPLACE "`([^`]*)`" "*\\1*" bold "${meaning}")
    string(APPEND scdoc "*${code}*\n\t${bold}\n\n")
    string(APPEND markdown "| ${code} | ${meaning} |\n")
  endforeach()
  foreach(kind HELP SCDOC MARKDOWN)
    if(ec_${kind})
      string(TOLOWER ${kind} variable)
      set(${ec_${kind}} "${${variable}}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# The help text as a C string, for the tool.
function(tevlightxml_write_exit_codes_header source header)
  tevlightxml_exit_codes(SOURCE "${source}" HELP help)
  string(REPLACE "\\" "\\\\" help "${help}")
  string(REPLACE "\"" "\\\"" help "${help}")
  string(REGEX REPLACE "\n$" "" help "${help}")
  string(REPLACE "\n" "\\n\" \\\n  \"" help "${help}")
  file(CONFIGURE OUTPUT "${header}" CONTENT
    "// Made by cmake/TEVLightXmlExitCodes.cmake from doc/exit-codes.txt.\n#define TEVLIGHTXML_EXIT_CODES_HELP \\\n  \"${help}\\n\"\n"
    @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  get_filename_component(source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  tevlightxml_exit_codes(SOURCE "${source_dir}/doc/exit-codes.txt" MARKDOWN table)
  file(READ "${README}" readme)
  string(FIND "${readme}" "${TEVLIGHTXML_EXIT_CODES_BEGIN}\n" begin)
  string(FIND "${readme}" "${TEVLIGHTXML_EXIT_CODES_END}" end)
  if(begin EQUAL -1 OR end EQUAL -1)
    message(FATAL_ERROR "${README} has no exit code table between "
      "'${TEVLIGHTXML_EXIT_CODES_BEGIN}' and '${TEVLIGHTXML_EXIT_CODES_END}'")
  endif()
  string(LENGTH "${TEVLIGHTXML_EXIT_CODES_BEGIN}\n" marker_length)
  math(EXPR table_begin "${begin} + ${marker_length}")
  math(EXPR table_length "${end} - ${table_begin}")
  string(SUBSTRING "${readme}" ${table_begin} ${table_length} written)
  if(written STREQUAL table)
    return()
  endif()
  if(NOT UPDATE)
    message(FATAL_ERROR "The exit codes in ${README} differ from doc/exit-codes.txt; "
      "cmake -DREADME=README.md -DUPDATE=ON -P cmake/TEVLightXmlExitCodes.cmake writes them:\n"
      "${table}")
  endif()
  string(SUBSTRING "${readme}" 0 ${table_begin} before)
  string(SUBSTRING "${readme}" ${end} -1 after)
  file(WRITE "${README}" "${before}${table}${after}")
endif()
