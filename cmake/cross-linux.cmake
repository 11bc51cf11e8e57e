# What every cross build of the release shares (release/build <machine>): Debian's
# cross toolchain for the target named by CMAKE_LIBRARY_ARCHITECTURE, linking the
# libraries release/static-libs made for it in /opt/static/<target>. Included by
# the toolchain file of each target.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${CMAKE_LIBRARY_ARCHITECTURE}-gcc)
set(CMAKE_CXX_COMPILER ${CMAKE_LIBRARY_ARCHITECTURE}-g++)
set(CMAKE_ASM_COMPILER ${CMAKE_LIBRARY_ARCHITECTURE}-gcc)

# Programs the build runs (the framework's helper among them) are the machine's own.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /opt/static/${CMAKE_LIBRARY_ARCHITECTURE}/lib/pkgconfig)
