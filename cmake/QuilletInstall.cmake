# What `cmake --install` lays out: one tree, whether it goes into a package (scripts/package.sh) or any prefix.
#   bin/quillet                   the release program; it finds lib/quillet through its RUNPATH and its data
#                                 beside itself (platform/AppPaths.h)
#   lib/quillet/                  the PDF module (support/CMakeLists.txt)
#   share/quillet/                the voice model's weights
#   share/applications/, share/metainfo/, share/icons/hicolor/
#   share/doc/quillet/            the copyright file with the licences of what the package bundles
# Nothing of the cloud stand-in, the tests or the benchmarks is installed.

set_target_properties(${QUILLET_INSTALLED_PROGRAM} PROPERTIES INSTALL_RPATH "$ORIGIN/../lib/quillet")
install(TARGETS ${QUILLET_INSTALLED_PROGRAM} RUNTIME DESTINATION bin)

# The voice model's weights, which the program reads.
install(FILES "${QUILLET_BUILD_DATA_DIR}/silero_vad_v5.weights" DESTINATION share/quillet)

install(FILES packaging/quillet.desktop DESTINATION share/applications)
install(FILES packaging/com.quillet.app.metainfo.xml DESTINATION share/metainfo)

# The icon: the logo itself, and PNGs of it in the sizes desktops ask for, drawn by Qt's SVG renderer at
# build time.
install(FILES resources/images/AppLogo.svg DESTINATION share/icons/hicolor/scalable/apps RENAME quillet.svg)
add_executable(quillet-render-icon packaging/render-icon.cpp)
quillet_warnings(quillet-render-icon)
target_link_libraries(quillet-render-icon PRIVATE Qt6::Gui Qt6::Svg)
set(quillet_icon_files "")
foreach(size IN ITEMS 16 22 24 32 48 64 128 256 512)
    set(icon "${CMAKE_BINARY_DIR}/icons/${size}x${size}/quillet.png")
    add_custom_command(OUTPUT "${icon}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/icons/${size}x${size}"
        COMMAND quillet-render-icon "${PROJECT_SOURCE_DIR}/resources/images/AppLogo.svg" ${size} "${icon}"
        DEPENDS quillet-render-icon resources/images/AppLogo.svg
        COMMENT "Drawing the ${size} px icon"
        VERBATIM)
    list(APPEND quillet_icon_files "${icon}")
    install(FILES "${icon}" DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(quillet_icons ALL DEPENDS ${quillet_icon_files})

# The copyright file needs what the fetched model's package declares.
install(CODE "set(SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")\nset(DEPS_DIR \"${QUILLET_DEPS_DIR}\")")
install(SCRIPT cmake/QuilletCopyright.cmake)

# Everything the install takes from the build, for scripts/package.sh to build alone.
add_custom_target(quillet_package_parts)
add_dependencies(quillet_package_parts ${QUILLET_INSTALLED_PROGRAM} quillet_pdf quillet_icons)
