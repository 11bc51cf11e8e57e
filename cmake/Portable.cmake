# The release build (OM_PORTABLE, made by scripts/release in a Debian 11 chroot):
# everything but glibc is linked in, so the installer and the plug-ins it carries
# run on every mainstream distribution since 2020. libpng and libjpeg come from
# OM_STATIC_PREFIX, rebuilt there as position-independent code; the other
# archives are the system's, or the prefix's where it has them (the cross build).
#
# Sets OM_IMAGE_LIBRARIES and OM_DEFLATE_LIBRARY for the targets that link them.
# The everyday build links the system's shared libraries.

set(OM_STATIC_PREFIX "/opt/static/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH
    "Where the position-independent libpng and libjpeg archives for the target are")

find_path(OM_DEFLATE_INCLUDE_DIR libdeflate.h REQUIRED)

if(NOT OM_PORTABLE)
    find_library(OM_DEFLATE_LIBRARY deflate REQUIRED)
    set(OM_IMAGE_LIBRARIES png jpeg z)
    return()
endif()

function(om_find_archive variable name)
    find_library(${variable} NAMES lib${name}.a PATHS ${ARGN} REQUIRED NO_DEFAULT_PATH)
endfunction()

# The rest come from the prefix too where it has them (a cross build), else from the system.
set(om_libs ${OM_STATIC_PREFIX}/lib /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
om_find_archive(OM_PNG_ARCHIVE png16 ${OM_STATIC_PREFIX}/lib)
om_find_archive(OM_JPEG_ARCHIVE jpeg ${OM_STATIC_PREFIX}/lib)
om_find_archive(OM_Z_ARCHIVE z ${om_libs})
om_find_archive(OM_FREETYPE_ARCHIVE freetype ${om_libs})
om_find_archive(OM_BROTLIDEC_ARCHIVE brotlidec ${om_libs})
om_find_archive(OM_BROTLICOMMON_ARCHIVE brotlicommon ${om_libs})
om_find_archive(OM_DEFLATE_LIBRARY deflate ${om_libs})

set(OM_IMAGE_LIBRARIES ${OM_PNG_ARCHIVE} ${OM_JPEG_ARCHIVE} ${OM_Z_ARCHIVE} m)

# The framework's own link targets for FreeType and the image libraries, found by
# pkg-config as shared libraries, are pointed at the archives instead.
set_target_properties(pkgconfig_juce_graphics_LINUX_DEPS PROPERTIES
    INTERFACE_LINK_LIBRARIES "${OM_FREETYPE_ARCHIVE};${OM_IMAGE_LIBRARIES};${OM_BROTLIDEC_ARCHIVE};${OM_BROTLICOMMON_ARCHIVE}")
set_target_properties(pkgconfig_JUCE_IMG_LINUX_DEPS PROPERTIES
    INTERFACE_LINK_LIBRARIES "${OM_IMAGE_LIBRARIES}"
    INTERFACE_INCLUDE_DIRECTORIES "${OM_STATIC_PREFIX}/include")

# Debian's framework links zlib into juce_core by name.
get_target_property(om_core_libraries juce_core INTERFACE_LINK_LIBRARIES)
list(TRANSFORM om_core_libraries REPLACE "^z$" "${OM_Z_ARCHIVE}")
set_target_properties(juce_core PROPERTIES INTERFACE_LINK_LIBRARIES "${om_core_libraries}")

# The headers of the rebuilt libraries come before the system's.
include_directories(BEFORE SYSTEM ${OM_STATIC_PREFIX}/include)

# C++ and GCC runtimes linked in: their versions differ between distributions. (A
# program linked whole, below, takes them with the rest: asked for apart, the C++
# runtime would switch the rest of the link back to shared libraries.)
set(om_linked_whole $<BOOL:$<TARGET_PROPERTY:OM_LINKED_WHOLE>>)
add_link_options($<$<NOT:${om_linked_whole}>:-static-libstdc++> $<$<NOT:${om_linked_whole}>:-static-libgcc>)

# Two builds of one commit give the same files: no build path goes into them (the
# compiler's date and time come from SOURCE_DATE_EPOCH, which release/build takes
# from the last commit), and they are stripped.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
add_link_options(-s)

# The release's command-line file needs no loader at all: it runs where the system
# has none of glibc's (NixOS, distroless containers, rescue systems). Linked
# statically, as a position-independent program where the C library has the start
# file for one (not for 32-bit ARM in Debian 11). glibc 2.31's thread library is
# linked whole: the C++ runtime only looks for parts of it, and would find too few.
# The linker warns of the framework's name-service and network calls, which need
# the system's libraries at run time: the program asks the user database file
# itself (core/UserDatabase) and makes no network call.
include(CheckLinkerFlag)
check_linker_flag(CXX -static-pie OM_HAS_STATIC_PIE)

function(om_link_without_loader target)
    set_target_properties(${target} PROPERTIES OM_LINKED_WHOLE ON)
    if(OM_HAS_STATIC_PIE)
        target_link_options(${target} PRIVATE -static-pie)
    else()
        target_link_options(${target} PRIVATE -static)
    endif()
    target_link_options(${target} PRIVATE "SHELL:-Wl,--whole-archive -lpthread -Wl,--no-whole-archive")
endfunction()
