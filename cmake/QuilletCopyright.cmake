# Run by `cmake --install` (cmake/QuilletInstall.cmake): writes share/doc/quillet/copyright from
# packaging/copyright.in and what the model's package, which scripts/setup-deps.sh fetched, declares.
# Expects SOURCE_DIR and DEPS_DIR.
set(vad_package "${DEPS_DIR}/models/vad-web.package.json")
if(NOT EXISTS "${vad_package}")
    message(FATAL_ERROR "${vad_package} is missing: run scripts/setup-deps.sh")
endif()

file(READ "${vad_package}" package)
string(JSON VAD_PACKAGE_LICENSE GET "${package}" license)
string(JSON VAD_PACKAGE_VERSION GET "${package}" version)
# The template carries the ISC text: another declared licence needs another text.
if(NOT VAD_PACKAGE_LICENSE STREQUAL "ISC")
    message(FATAL_ERROR "the voice model's package declares the licence ${VAD_PACKAGE_LICENSE}, not ISC: "
                        "update packaging/copyright.in")
endif()

set(destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/doc/quillet")
configure_file("${SOURCE_DIR}/packaging/copyright.in" "${destination}/copyright" @ONLY)
file(CHMOD "${destination}/copyright" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
message(STATUS "Installing: ${destination}/copyright")
