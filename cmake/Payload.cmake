# The three plug-in bundles the installer carries, built from payload/plugins/ and
# packed by the tools in payload/tools/ into the archives the catalogue embeds.
set(OM_PAYLOAD_DIR ${CMAKE_BINARY_DIR}/payload)
set(OM_PAYLOAD_SRC ${CMAKE_SOURCE_DIR}/payload/plugins)
set(OM_PAYLOAD_TOOLS ${CMAKE_SOURCE_DIR}/payload/tools)

# The VST3 bundle's folder for the library: the machine name hosts look for
# ("x86_64-linux", "aarch64-linux", "armv7l-linux"). A 32-bit ARM host takes the
# kernel's name, so that build moves the folder when it installs (Vst3Machine).
set(OM_VST3_ARCH_FOLDER ${JUCE_TARGET_ARCHITECTURE}-linux)
# The machine in the released files' names (scripts/release): x86_64, aarch64, armhf.
set(OM_RELEASE_MACHINE ${JUCE_TARGET_ARCHITECTURE})
if(OM_VST3_ARCH_FOLDER MATCHES "^arm")
    set(OM_VST3_FOLDER_FROM_UNAME ON)
    set(OM_RELEASE_MACHINE armhf)
endif()

# Every payload file larger than this gets a restart point every so many bytes.
set(OM_RESTART_BYTES 4194304 CACHE STRING "Uncompressed bytes between the restart points of a payload file")
if(OM_RESTART_BYTES GREATER 4194304)
    message(FATAL_ERROR "OM_RESTART_BYTES: the installer inflates at most 4 MiB (ZipArchive::maxChunkSize) between restart points")
endif()

# A build that reuses another's (OM_REUSE_BUILD) takes its payload: the plug-ins
# are built without instrumentation either way.
if(OM_REUSE_BUILD)
    set(OM_PAYLOAD_DIR ${OM_REUSE_BUILD}/payload)
    set(OM_PACK ${OM_REUSE_BUILD}/om_pack)
    add_custom_target(om_payload)
    return()
endif()

# A host sees only a plug-in's entry points; everything else, the runtimes the
# release build links in included, stays inside the library.
function(om_plugin_exports target)
    list(JOIN ARGN ";\n    " symbols)
    set(map ${OM_PAYLOAD_DIR}/${target}.exports)
    file(CONFIGURE OUTPUT ${map} CONTENT "{\n  global:\n    ${symbols};\n  local: *;\n};\n")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
    target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,--exclude-libs,ALL -Wl,-z,noexecstack -Wl,-z,text)
endfunction()

function(om_payload_library target)
    add_library(${target} MODULE ${ARGN})
    set_target_properties(${target} PROPERTIES
        PREFIX "" SUFFIX ".so"
        C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
        LIBRARY_OUTPUT_DIRECTORY ${OM_PAYLOAD_DIR}/libs)
    # A plug-in is loaded by hosts we do not control: no sanitizer runtime in it.
    target_compile_options(${target} PRIVATE -fno-sanitize=all -O2)
    target_link_options(${target} PRIVATE -fno-sanitize=all -Wl,--as-needed)
endfunction()

om_payload_library(halcyra_lv2 ${OM_PAYLOAD_SRC}/lv2/halcyra.c)
target_link_libraries(halcyra_lv2 PRIVATE m)
om_plugin_exports(halcyra_lv2 lv2_descriptor)
om_payload_library(halcyra_clap ${OM_PAYLOAD_SRC}/clap/halcyra_clap.c)
target_compile_definitions(halcyra_clap PRIVATE HALCYRA_NAME="${OM_PRODUCT_NAME}" HALCYRA_VERSION="${OM_PLUGIN_VERSION}"
    HALCYRA_VERSION_TAG="${OM_CLAP_VERSION_TAG}")
om_plugin_exports(halcyra_clap clap_entry)
# The VST3 edition is built with the framework's plug-in client: its own copy of
# the modules, compiled as position-independent code with the plug-in's settings.
set(OM_PLUGIN_NAME ${OM_PRODUCT_NAME})
set(OM_PLUGIN_VENDOR "Ostrel Mave")
set(OM_PLUGIN_CODES 4F73746D486C6379) # manufacturer "Ostm", plug-in "Hlcy", as in the class IDs

juce_add_plugin(halcyra_vst3
    PRODUCT_NAME ${OM_PLUGIN_NAME}
    COMPANY_NAME ${OM_PLUGIN_VENDOR}
    VERSION ${OM_PLUGIN_VERSION}
    PLUGIN_MANUFACTURER_CODE Ostm
    PLUGIN_CODE Hlcy
    FORMATS VST3
    VST3_CATEGORIES Fx
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)
target_sources(halcyra_vst3 PRIVATE ${OM_PAYLOAD_SRC}/vst3/HalcyraProcessor.cpp)
target_compile_definitions(halcyra_vst3 PUBLIC
    JUCE_WEB_BROWSER=0 JUCE_USE_CURL=0 JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_REPORT_APP_USAGE=0)
target_link_libraries(halcyra_vst3 PRIVATE juce::juce_audio_processors PUBLIC juce::juce_recommended_config_flags)

foreach(target halcyra_vst3 halcyra_vst3_VST3)
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
    target_link_options(${target} PRIVATE -fno-sanitize=all)
endforeach()
om_plugin_exports(halcyra_vst3_VST3 GetPluginFactory ModuleEntry ModuleExit)

# The restart interval this payload was packed with, for tools that pack others alike (scripts/bench).
file(WRITE ${OM_PAYLOAD_DIR}/restart-bytes "${OM_RESTART_BYTES}\n")
configure_file(${OM_PAYLOAD_SRC}/vst3/moduleinfo.json.in ${OM_PAYLOAD_DIR}/moduleinfo.json @ONLY)
# LV2 gives a plug-in's version as a minor and a micro number: the version's last two.
string(REPLACE "." ";" OM_PLUGIN_VERSION_PARTS ${OM_PLUGIN_VERSION})
list(GET OM_PLUGIN_VERSION_PARTS 1 OM_PLUGIN_MINOR)
list(GET OM_PLUGIN_VERSION_PARTS 2 OM_PLUGIN_MICRO)
configure_file(${OM_PAYLOAD_SRC}/lv2/dsp.ttl.in ${OM_PAYLOAD_DIR}/dsp.ttl @ONLY)

add_executable(om_pad ${OM_PAYLOAD_TOOLS}/pad.cpp)
target_compile_options(om_pad PRIVATE -fno-sanitize=all -O2)
target_link_options(om_pad PRIVATE -fno-sanitize=all)

# The packer runs on the build machine, also when the build is for another one.
if(CMAKE_CROSSCOMPILING)
    find_program(OM_HOST_CXX NAMES c++ g++ REQUIRED)
    set(OM_PACK ${OM_PAYLOAD_DIR}/om_pack)
    add_custom_command(
        OUTPUT ${OM_PACK}
        COMMAND ${OM_HOST_CXX} -std=c++17 -O2 -Wall -Werror -o ${OM_PACK} ${OM_PAYLOAD_TOOLS}/pack.cpp -lz
        DEPENDS ${OM_PAYLOAD_TOOLS}/pack.cpp
        COMMENT "Building the payload packer for this machine"
        VERBATIM)
    add_custom_target(om_pack DEPENDS ${OM_PACK})
else()
    add_executable(om_pack ${OM_PAYLOAD_TOOLS}/pack.cpp)
    target_compile_options(om_pack PRIVATE -fno-sanitize=all -O2)
    target_link_options(om_pack PRIVATE -fno-sanitize=all)
    target_link_libraries(om_pack PRIVATE z)
    set(OM_PACK $<TARGET_FILE:om_pack>)
endif()

# Sizes of the product's real libraries, used by the full-size payload.
if(OM_FULL_PAYLOAD)
    set(OM_PAD_SIZES "57851192 58047008 59481872")
else()
    set(OM_PAD_SIZES "0 0 0")
endif()

set(OM_ARCHIVES ${OM_PAYLOAD_DIR}/lv2.zip ${OM_PAYLOAD_DIR}/clap.zip ${OM_PAYLOAD_DIR}/vst3.zip)
file(GLOB OM_PAYLOAD_DATA ${OM_PAYLOAD_SRC}/lv2/*.ttl)
list(APPEND OM_PAYLOAD_DATA ${OM_PAYLOAD_DIR}/moduleinfo.json ${OM_PAYLOAD_DIR}/dsp.ttl)

add_custom_command(
    OUTPUT ${OM_ARCHIVES}
    COMMAND ${OM_PAYLOAD_TOOLS}/make-archives.sh --out ${OM_PAYLOAD_DIR} --plugins ${OM_PAYLOAD_SRC}
            --vst3-folder ${OM_VST3_ARCH_FOLDER} --pack ${OM_PACK} --restart-bytes ${OM_RESTART_BYTES}
            --pad $<TARGET_FILE:om_pad> --padding-libraries /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}
            --lv2 $<TARGET_FILE:halcyra_lv2> --clap $<TARGET_FILE:halcyra_clap> --vst3 $<TARGET_FILE:halcyra_vst3_VST3>
            --sizes "${OM_PAD_SIZES}"
    DEPENDS halcyra_lv2 halcyra_clap halcyra_vst3_VST3 om_pad om_pack ${OM_PAYLOAD_DATA} ${OM_PAYLOAD_TOOLS}/make-archives.sh
    COMMENT "Packing the payload archives"
    VERBATIM)
add_custom_target(om_payload DEPENDS ${OM_ARCHIVES})
