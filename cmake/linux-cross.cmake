# Cross-builds for Linux on another processor with Debian's cross compilers;
# the processor's toolchain file sets linux_target (the GNU triplet) and
# CMAKE_SYSTEM_PROCESSOR first. Its programs run here under qemu-user, which
# finds the target's C library under /usr/<triplet>.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${linux_target}-gcc)
set(CMAKE_CXX_COMPILER ${linux_target}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${linux_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${qemu_processor};-L;/usr/${linux_target})
