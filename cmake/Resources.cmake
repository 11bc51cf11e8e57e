# The resource catalogue: a header with the size constants and lookups, a C++
# file with the tables, and an assembly file that pulls each resource's bytes
# in with .incbin. Regenerated whenever a resource file changes.
set(OM_RESOURCE_FILES
    ${OM_PAYLOAD_DIR}/lv2.zip
    ${OM_PAYLOAD_DIR}/clap.zip
    ${OM_PAYLOAD_DIR}/vst3.zip
    ${CMAKE_SOURCE_DIR}/Resources/SourceSansPro-Bold.ttf
    ${CMAKE_SOURCE_DIR}/Resources/SourceSansPro-Regular.ttf
    ${CMAKE_SOURCE_DIR}/Resources/om_ferro.png
    ${CMAKE_SOURCE_DIR}/Resources/icon_aax.svg
    ${CMAKE_SOURCE_DIR}/Resources/icon_auv2.svg
    ${CMAKE_SOURCE_DIR}/Resources/icon_auv3.svg
    ${CMAKE_SOURCE_DIR}/Resources/icon_clap.svg
    ${CMAKE_SOURCE_DIR}/Resources/icon_discord.svg
    ${CMAKE_SOURCE_DIR}/Resources/icon_eula.svg
    ${CMAKE_SOURCE_DIR}/Resources/icon_help.svg
    ${CMAKE_SOURCE_DIR}/Resources/icon_install.svg
    ${CMAKE_SOURCE_DIR}/Resources/icon_lv2.svg
    ${CMAKE_SOURCE_DIR}/Resources/icon_mail.svg
    ${CMAKE_SOURCE_DIR}/Resources/icon_manual.svg
    ${CMAKE_SOURCE_DIR}/Resources/icon_success.svg
    ${CMAKE_SOURCE_DIR}/Resources/icon_vst3.svg
    ${CMAKE_SOURCE_DIR}/Resources/icon_warning.svg
    ${CMAKE_SOURCE_DIR}/Resources/icon_web.svg)

set(OM_CATALOGUE_DIR ${CMAKE_BINARY_DIR}/catalogue)
set(OM_CATALOGUE_SOURCES
    ${OM_CATALOGUE_DIR}/BinaryData.h
    ${OM_CATALOGUE_DIR}/BinaryData.cpp
    ${OM_CATALOGUE_DIR}/BinaryData.S)

add_custom_command(
    OUTPUT ${OM_CATALOGUE_SOURCES}
    COMMAND ${CMAKE_COMMAND} "-DOUT_DIR=${OM_CATALOGUE_DIR}" "-DFILES=${OM_RESOURCE_FILES}"
            -P ${CMAKE_SOURCE_DIR}/cmake/GenerateCatalogue.cmake
    DEPENDS ${OM_RESOURCE_FILES} ${CMAKE_SOURCE_DIR}/cmake/GenerateCatalogue.cmake
    COMMENT "Generating the resource catalogue"
    VERBATIM)

# .incbin hides the resource files from the compiler's dependency scan.
set_source_files_properties(${OM_CATALOGUE_DIR}/BinaryData.S PROPERTIES OBJECT_DEPENDS "${OM_RESOURCE_FILES}")
