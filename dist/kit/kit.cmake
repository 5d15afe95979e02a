# The plug-in kit: what a band outside this tree is built from, installed as
# the `dev` component (the homescreen-dev package). Its headers keep the
# tree's paths under include/homescreen-1/, so a band's source includes them
# as the in-tree bands do ("host/home_screen.h") with that folder on its
# include path. Only what a plug-in may use is here: a service's internal/
# headers, the host's own headers and the platform units that only the host
# calls stay out. tests/kit/ checks that each header compiles on its own from
# the installed tree.
set(HS_KIT_HEADERS
  host/home_screen.h host/interface_version.h
  server/plugin_object.h server/server_frame.h
  grammar/layout_grammar.h
  platform/base/types.h platform/base/owned.h platform/base/wide_string.h platform/base/bounded_reader.h
  platform/base/trace.h platform/base/handle_table.h
  platform/com/com.h platform/com/com_object.h platform/com/com_ptr.h platform/com/automation.h
  platform/xml/xml_dom.h platform/registry/registry.h
  platform/kernel/kernel.h platform/kernel/kernel_objects.h platform/kernel/worker_thread.h
  platform/kernel/files.h platform/kernel/module.h
  platform/gdi/gdi.h platform/picture/image_decompressor.h platform/picture/dense_pictures.h
  platform/shell/shell.h platform/shell/shell_images.h platform/locale/locale.h)
set(HS_KIT_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/homescreen-1)
foreach(header ${HS_KIT_HEADERS})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/${header} DESTINATION ${HS_KIT_INCLUDEDIR}/${folder} COMPONENT dev)
endforeach()

# The interface's version, from the header that plug-ins compile it from.
file(STRINGS ${CMAKE_SOURCE_DIR}/host/interface_version.h hs_kit_version_lines
     REGEX "^#define HOMESCREEN_INTERFACE_(MAJOR|MINOR) [0-9]+$")
string(REGEX REPLACE ".*MAJOR ([0-9]+).*" "\\1" HS_KIT_MAJOR "${hs_kit_version_lines}")
string(REGEX REPLACE ".*MINOR ([0-9]+).*" "\\1" HS_KIT_MINOR "${hs_kit_version_lines}")
set(HS_KIT_VERSION ${HS_KIT_MAJOR}.${HS_KIT_MINOR})

# The server frame and the layout check's shared readings, linked into each
# plug-in. Nothing in a plug-in calls the frame's exports, so its users ask
# the linker for DllGetClassObject, which brings the frame's unit along.
add_library(homescreen-plugin STATIC ${HS_SERVER_SOURCES} ${HS_GRAMMAR_SOURCES})
target_compile_options(homescreen-plugin PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden
                       # Installed, its debug information names no build folder.
                       -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
target_link_libraries(homescreen-plugin PRIVATE hsplatform)
install(TARGETS homescreen-plugin ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
set(HS_KIT_FRAME_ANCHOR DllGetClassObject)

# pkg-config's and CMake's descriptions of the same kit.
set(HS_KIT_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(HS_KIT_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/HomescreenPlugin)
# The prefix seen from the .pc file's folder, so that the kit works wherever
# its tree is installed or moved (cmake --install --prefix, DESTDIR).
file(RELATIVE_PATH HS_KIT_PREFIX_FROM_PC /prefix/${HS_KIT_PKGCONFIGDIR} /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/homescreen-plugin.pc.in
               ${CMAKE_CURRENT_BINARY_DIR}/homescreen-plugin-${HS_KIT_MAJOR}.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/homescreen-plugin-${HS_KIT_MAJOR}.pc
        DESTINATION ${HS_KIT_PKGCONFIGDIR} COMPONENT dev)
include(CMakePackageConfigHelpers)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/HomescreenPluginConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/HomescreenPluginConfig.cmake INSTALL_DESTINATION ${HS_KIT_CMAKEDIR}
  PATH_VARS HS_KIT_INCLUDEDIR CMAKE_INSTALL_LIBDIR HS_INSTALL_MODULEDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/HomescreenPluginConfigVersion.cmake
  VERSION ${HS_KIT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/HomescreenPluginConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/HomescreenPluginConfigVersion.cmake
        DESTINATION ${HS_KIT_CMAKEDIR} COMPONENT dev)

# The contract for plug-in authors, and the package's own documents.
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/homescreen-plugin.7.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man7
        COMPONENT dev)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/homescreen-dev COMPONENT dev)
# The skeleton the manual shows, as the kit's tests build it.
install(FILES ${CMAKE_SOURCE_DIR}/tests/kit/sample/swatch_band.cpp ${CMAKE_SOURCE_DIR}/tests/kit/sample/CMakeLists.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/homescreen-dev/examples COMPONENT dev)
