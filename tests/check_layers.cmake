cmake_minimum_required(VERSION 3.25)
# Fails when a source of a layer includes a header of a layer above it or
# beside it. RULES is the file that the build writes from its declarations
# of the layers: for each layer's folder of src/ ("." for src/ itself), the
# folders its sources may include from.
include(${RULES})

set(violations "")
foreach(layer ${layers})
  file(GLOB sources ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^#include \"")
    foreach(include ${includes})
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${include}")
      if(header MATCHES "/")
        string(REGEX REPLACE "/.*" "" folder "${header}")
      else()
        set(folder .)
      endif()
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
list(JOIN layers ", " checked)
message(STATUS "every include runs downward in ${checked}")
