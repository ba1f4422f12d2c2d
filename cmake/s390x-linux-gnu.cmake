# Linux on IBM Z, big-endian, cross-built and run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(linux_target s390x-linux-gnu)
set(qemu_processor s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
