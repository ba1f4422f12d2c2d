cmake_minimum_required(VERSION 3.25)
# Fails when the README states a limit other than the program's, as the
# build read them from src/textio/limits.h: the scan's pieces, the longest
# name, and the longest page path whose list's name is still an answer.
file(READ ${README} text)
string(REGEX REPLACE "[ \n]+" " " text "${text}")
string(LENGTH ".links" list_suffix)
math(EXPR longest_page_path "${LONGEST_NAME} - ${list_suffix}")
set(missing "")
foreach(phrase "pieces of at most ${LONGEST_PIECE} characters" "after ${LONGEST_PIECE} characters that hold no"
    "A name holds at most ${LONGEST_NAME} bytes" "may hold at most ${longest_page_path} bytes")
  string(FIND "${text}" "${phrase}" found)
  if(found EQUAL -1)
    list(APPEND missing "${phrase}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " lines)
  message(FATAL_ERROR "the README does not state the program's limits:\n  ${lines}")
endif()
message(STATUS "the README states the limits of src/textio/limits.h")
