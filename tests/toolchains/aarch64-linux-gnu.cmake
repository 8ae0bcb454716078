# Cross build for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu), linked
# statically so that qemu-aarch64 runs it without an ARM system root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

# Libraries and headers are looked for only among the ARM ones, beside the cross compiler's C
# library (Debian keeps them in one tree per target), never among the build machine's own.
execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libc.a
                OUTPUT_VARIABLE _tatitati_target_libc OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(_tatitati_target_root "${_tatitati_target_libc}/../.." ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH ${_tatitati_target_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
