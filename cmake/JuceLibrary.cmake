# JUCE's modules compiled once into one static library. The modules are
# interface targets whose sources land in whatever links them, so they are
# linked privately here and their include path and switches re-exported. The fuzz
# targets need the core module alone.
if(OM_FUZZ)
    set(OM_JUCE_MODULES juce_core)
else()
    set(OM_JUCE_MODULES juce_core juce_events juce_data_structures juce_graphics juce_gui_basics)
endif()

# A build that reuses another's (OM_REUSE_BUILD, the sanitizer build) links that
# build's library, uninstrumented, with what the modules would have passed on:
# their system libraries.
if(OM_REUSE_BUILD)
    add_library(om_juce STATIC IMPORTED GLOBAL)
    set_target_properties(om_juce PROPERTIES IMPORTED_LOCATION ${OM_REUSE_BUILD}/libom_juce.a)
    target_link_libraries(om_juce INTERFACE juce::pkgconfig_juce_graphics_LINUX_DEPS rt dl pthread)
    set(om_juce_usage INTERFACE)
else()
    add_library(om_juce STATIC)
    foreach(module IN LISTS OM_JUCE_MODULES)
        target_link_libraries(om_juce PRIVATE juce::${module})
    endforeach()
    set(om_juce_usage PUBLIC)
endif()

foreach(module IN LISTS OM_JUCE_MODULES)
    target_compile_definitions(om_juce ${om_juce_usage} JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

target_compile_definitions(om_juce ${om_juce_usage}
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_XRANDR=1
    JUCE_USE_XINERAMA=1
    JUCE_USE_XSHM=1
    JUCE_USE_XRENDER=1
    JUCE_USE_XCURSOR=1
    # Lets tests pump the message loop; the app itself runs no modal loop.
    JUCE_MODAL_LOOPS_PERMITTED=1)
target_include_directories(om_juce SYSTEM ${om_juce_usage} ${JUCE_MODULES_DIR})
# Debian's JUCE uses the system zlib, libpng and libjpeg without linking them.
target_link_libraries(om_juce ${om_juce_usage} juce::juce_recommended_config_flags ${OM_IMAGE_LIBRARIES})

# Our own targets build with JUCE's recommended warnings, as errors.
add_library(om_warnings INTERFACE)
target_link_libraries(om_warnings INTERFACE juce::juce_recommended_warning_flags)
target_compile_options(om_warnings INTERFACE -Werror)
