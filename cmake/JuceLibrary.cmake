# JUCE's modules compiled once, into two static libraries: om_juce_core holds the
# core module alone (what the logic and the command-line program need, no window
# code), om_juce the window's modules on top of it. The modules are interface
# targets whose sources land in whatever links them, so each library takes its
# modules' sources itself and passes on their include path, switches and system
# libraries. The fuzz targets need the core module alone.
set(OM_JUCE_GUI_MODULES juce_events juce_data_structures juce_graphics juce_gui_basics)

# Switches every module is compiled with, and those of the window's modules.
set(OM_JUCE_CORE_DEFINITIONS
    JUCE_MODULE_AVAILABLE_juce_core=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_DISPLAY_SPLASH_SCREEN=0)
set(OM_JUCE_GUI_DEFINITIONS
    JUCE_USE_XRANDR=1
    JUCE_USE_XINERAMA=1
    JUCE_USE_XSHM=1
    JUCE_USE_XRENDER=1
    JUCE_USE_XCURSOR=1
    # Lets tests pump the message loop; the app itself runs no modal loop.
    JUCE_MODAL_LOOPS_PERMITTED=1)
foreach(module IN LISTS OM_JUCE_GUI_MODULES)
    list(APPEND OM_JUCE_GUI_DEFINITIONS JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

# A build that reuses another's (OM_REUSE_BUILD, the sanitizer build) links that
# build's libraries, uninstrumented, with what the modules would have passed on:
# their system libraries.
if(OM_REUSE_BUILD)
    add_library(om_juce_core STATIC IMPORTED GLOBAL)
    set_target_properties(om_juce_core PROPERTIES IMPORTED_LOCATION ${OM_REUSE_BUILD}/libom_juce_core.a)
    target_link_libraries(om_juce_core INTERFACE z rt dl pthread)
    add_library(om_juce STATIC IMPORTED GLOBAL)
    set_target_properties(om_juce PROPERTIES IMPORTED_LOCATION ${OM_REUSE_BUILD}/libom_juce.a)
    target_link_libraries(om_juce INTERFACE om_juce_core juce::pkgconfig_juce_graphics_LINUX_DEPS)
    set(om_juce_usage INTERFACE)
else()
    add_library(om_juce_core STATIC)
    target_link_libraries(om_juce_core PRIVATE juce::juce_core)
    get_target_property(om_core_links juce_core INTERFACE_LINK_LIBRARIES)
    target_link_libraries(om_juce_core PUBLIC ${om_core_links})
    set(om_juce_usage PUBLIC)
endif()

target_compile_definitions(om_juce_core ${om_juce_usage} ${OM_JUCE_CORE_DEFINITIONS})
target_include_directories(om_juce_core SYSTEM ${om_juce_usage} ${JUCE_MODULES_DIR})
target_link_libraries(om_juce_core ${om_juce_usage} juce::juce_recommended_config_flags)

if(NOT OM_FUZZ)
    if(NOT OM_REUSE_BUILD)
        add_library(om_juce STATIC)
        foreach(module IN LISTS OM_JUCE_GUI_MODULES)
            get_target_property(sources ${module} INTERFACE_JUCE_MODULE_SOURCES)
            target_sources(om_juce PRIVATE ${sources})
            # Their system libraries; the modules they build on are om_juce_core and this.
            get_target_property(links ${module} INTERFACE_LINK_LIBRARIES)
            list(FILTER links EXCLUDE REGEX "^juce_")
            target_link_libraries(om_juce PUBLIC ${links})
        endforeach()
        target_link_libraries(om_juce PUBLIC om_juce_core)
    endif()
    target_compile_definitions(om_juce ${om_juce_usage} ${OM_JUCE_GUI_DEFINITIONS})
    # Debian's JUCE uses the system zlib, libpng and libjpeg without linking them.
    target_link_libraries(om_juce ${om_juce_usage} ${OM_IMAGE_LIBRARIES})
endif()

# Our own targets build with JUCE's recommended warnings, as errors.
add_library(om_warnings INTERFACE)
target_link_libraries(om_warnings INTERFACE juce::juce_recommended_warning_flags)
target_compile_options(om_warnings INTERFACE -Werror)
