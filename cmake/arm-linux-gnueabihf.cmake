# The release's 32-bit ARM build (release/build armhf): ARMv7 with hardware floating
# point, as Debian's armhf.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)

# 64-bit file offsets and inode numbers: without them stat and readdir fail with
# EOVERFLOW on large disks and on file systems with 64-bit inodes.
set(CMAKE_C_FLAGS_INIT -D_FILE_OFFSET_BITS=64)
# -Wno-psabi: GCC notes that an ABI for passing some types changed in GCC 7.1; those
# notes are warnings, and our targets treat warnings as errors.
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -Wno-psabi")
