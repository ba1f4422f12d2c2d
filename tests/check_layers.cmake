cmake_minimum_required(VERSION 3.25)
# Fails when a source of a layer includes a header of a layer above it or
# beside it. The layers, bottom up: platform; textio, on platform;
# standard_streams and extract, each on textio and platform; the driver, in
# src/ itself, on every layer.
set(allowed_platform platform)
set(allowed_textio textio platform)
set(allowed_standard_streams standard_streams textio platform)
set(allowed_extract extract textio platform)

set(violations "")
foreach(layer platform textio standard_streams extract)
  file(GLOB sources ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^#include \"")
    foreach(include ${includes})
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${include}")
      string(REGEX MATCH "^[^/]*/" folder "${header}")
      string(REPLACE "/" "" folder "${folder}")
      if(NOT folder IN_LIST allowed_${layer})
        list(APPEND violations "${source}: ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " lines)
  message(FATAL_ERROR "includes that run upward or sideways:\n  ${lines}")
endif()
message(STATUS "every include runs downward")
