# Runs the cross-built test programs under wine: one prefix of its own in the
# build folder, made at configure time because a new prefix takes longer than
# test discovery waits, and a launcher that ctest puts before each program.
find_program(WINE64 wine64 HINTS /usr/lib/wine REQUIRED)
find_program(WINEBOOT wineboot REQUIRED)
find_program(WINESERVER wineserver HINTS /usr/lib/wine REQUIRED)

set(wine_prefix ${CMAKE_BINARY_DIR}/wine-prefix)
set(wine_environment WINEPREFIX=${wine_prefix} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
if(NOT EXISTS ${wine_prefix}/system.reg)
  message(STATUS "Making the wine prefix ${wine_prefix}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${wine_environment} ${WINEBOOT} -i
    RESULT_VARIABLE wineboot_status OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${wine_environment} ${WINESERVER} -w)
  if(NOT wineboot_status EQUAL 0)
    message(FATAL_ERROR "wineboot -i failed with ${wineboot_status}")
  endif()
endif()

configure_file(wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY FILE_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
