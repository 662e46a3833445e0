# Run by `cmake --install` (cmake/QuilletInstall.cmake): writes share/doc/quillet/copyright from
# packaging/copyright.in and the licence texts scripts/setup-deps.sh kept beside what it fetched.
# Expects SOURCE_DIR and DEPS_DIR.
set(ort_license "${DEPS_DIR}/onnxruntime/LICENSE")
set(vad_package "${DEPS_DIR}/models/vad-web.package.json")
foreach(file IN ITEMS "${ort_license}" "${vad_package}")
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "${file} is missing: run scripts/setup-deps.sh")
    endif()
endforeach()

# A licence text as a copyright file's field continues: each line indented, an empty line as ".".
file(READ "${ort_license}" text)
string(STRIP "${text}" text)
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" text "${text}")
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" text "${text}") # a second blank line that followed another
string(REPLACE "\n" "\n " ONNXRUNTIME_LICENSE " ${text}")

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
