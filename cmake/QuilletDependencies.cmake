# Every outside library Quillet builds against, as imported targets. Nothing stops at the first missing
# package: feature_summary reports all of them at once, then stops the configure.
include(FeatureSummary)

find_package(Qt6 6.4 COMPONENTS Core Gui Widgets Qml Quick QuickControls2 Network WebSockets Svg DBus Test QuickTest)
set_package_properties(Qt6 PROPERTIES TYPE REQUIRED DESCRIPTION "Qt 6 with Quick, WebSockets, Svg and DBus"
    URL "https://www.qt.io")
find_package(QCoro6 0.8 COMPONENTS Core Network WebSockets Qml)
set_package_properties(QCoro6 PROPERTIES TYPE REQUIRED DESCRIPTION "Coroutines over Qt's asynchronous calls")
find_package(OpenSSL 3 COMPONENTS Crypto)
set_package_properties(OpenSSL PROPERTIES TYPE REQUIRED PURPOSE "Sealing saved meetings, checking update feeds")
find_package(PkgConfig)
set_package_properties(PkgConfig PROPERTIES TYPE REQUIRED PURPOSE "Finding the libraries below")

# quillet_pkg(ICU "Unicode text" icu-uc icu-i18n): a pkg-config package, listed with the others.
macro(quillet_pkg name purpose)
    if(PKG_CONFIG_FOUND)
        pkg_check_modules(QUILLET_${name} QUIET IMPORTED_TARGET ${ARGN})
    endif()
    if(QUILLET_${name}_FOUND)
        set_property(GLOBAL APPEND PROPERTY PACKAGES_FOUND ${name})
    else()
        set_property(GLOBAL APPEND PROPERTY PACKAGES_NOT_FOUND ${name})
    endif()
    string(REPLACE ";" " " quillet_pkg_modules "${ARGN}")
    set_package_properties(${name} PROPERTIES TYPE REQUIRED DESCRIPTION "pkg-config: ${quillet_pkg_modules}"
        PURPOSE "${purpose}")
endmacro()

quillet_pkg(ICU "Text, graphemes and regular expressions" icu-uc icu-i18n)
quillet_pkg(LIBSECRET "Secrets in the desktop keyring" libsecret-1)
quillet_pkg(PULSE "System audio capture" libpulse)
quillet_pkg(SOXR "Audio resampling" soxr)
quillet_pkg(SNDFILE "WAV files of meeting audio" sndfile)
quillet_pkg(TESSERACT "Reading text on screen" tesseract lept)
quillet_pkg(X11 "Window hints and global keys" x11 xi xcb)
quillet_pkg(POPPLER "PDF text with its layout on the page" poppler-qt6)
# The speech recogniser of the cloud stand-in (devcloud only) and its US English model.
quillet_pkg(POCKETSPHINX "Speech recognition in the local cloud stand-in" pocketsphinx)
# The voice model's layers (header-only), and reading its published file at build time.
find_package(Eigen3 3.4 NO_MODULE)
set_package_properties(Eigen3 PROPERTIES TYPE REQUIRED PURPOSE "Running the voice-activity model")
# Debian's ONNX package links protobuf without looking for it.
find_package(Protobuf)
find_package(ONNX)
set_package_properties(ONNX PROPERTIES TYPE REQUIRED PURPOSE "Reading the voice-activity model's weights at build time")
# Unpacking DOCX documents in the cloud stand-in (devcloud only).
quillet_pkg(LIBARCHIVE "DOCX text in the local cloud stand-in" libarchive)

# The voice-activity model, and onnxruntime (the tests' reference for the app's run of that model), are not
# Debian packages: scripts/setup-deps.sh unpacks them.
find_file(QUILLET_VAD_MODEL silero_vad_v5.onnx
    PATHS "${QUILLET_DEPS_DIR}/models" NO_DEFAULT_PATH)
set(quillet_fetched QUILLET_VAD_MODEL)
if(QUILLET_BUILD_TESTS)
    find_path(QUILLET_ONNXRUNTIME_INCLUDE_DIR onnxruntime_cxx_api.h
        PATHS "${QUILLET_DEPS_DIR}/onnxruntime/include" NO_DEFAULT_PATH)
    find_library(QUILLET_ONNXRUNTIME_LIBRARY NAMES onnxruntime
        PATHS "${QUILLET_DEPS_DIR}/onnxruntime/lib" NO_DEFAULT_PATH)
    list(APPEND quillet_fetched QUILLET_ONNXRUNTIME_INCLUDE_DIR QUILLET_ONNXRUNTIME_LIBRARY)
endif()
foreach(item IN LISTS quillet_fetched)
    if(${item})
        set_property(GLOBAL APPEND PROPERTY PACKAGES_FOUND ${item})
    else()
        set_property(GLOBAL APPEND PROPERTY PACKAGES_NOT_FOUND ${item})
    endif()
    set_package_properties(${item} PROPERTIES TYPE REQUIRED
        DESCRIPTION "under ${QUILLET_DEPS_DIR}: run scripts/setup-deps.sh" PURPOSE "Voice activity")
endforeach()

feature_summary(WHAT REQUIRED_PACKAGES_NOT_FOUND FATAL_ON_MISSING_REQUIRED_PACKAGES QUIET_ON_EMPTY
    DESCRIPTION "Missing packages (scripts/setup-deps.sh installs them):")

add_library(Quillet::icu ALIAS PkgConfig::QUILLET_ICU)
add_library(Quillet::libsecret ALIAS PkgConfig::QUILLET_LIBSECRET)
add_library(Quillet::pulse ALIAS PkgConfig::QUILLET_PULSE)
add_library(Quillet::soxr ALIAS PkgConfig::QUILLET_SOXR)
add_library(Quillet::sndfile ALIAS PkgConfig::QUILLET_SNDFILE)
add_library(Quillet::tesseract ALIAS PkgConfig::QUILLET_TESSERACT)
add_library(Quillet::x11 ALIAS PkgConfig::QUILLET_X11)
add_library(Quillet::poppler ALIAS PkgConfig::QUILLET_POPPLER)
add_library(Quillet::libarchive ALIAS PkgConfig::QUILLET_LIBARCHIVE)

# Debian's pocketsphinx.pc names an include folder that the packages do not install: keep those that exist.
set(quillet_pocketsphinx_includes "")
foreach(dir IN LISTS QUILLET_POCKETSPHINX_INCLUDE_DIRS)
    if(IS_DIRECTORY "${dir}")
        list(APPEND quillet_pocketsphinx_includes "${dir}")
    endif()
endforeach()
add_library(quillet_pocketsphinx INTERFACE)
target_include_directories(quillet_pocketsphinx SYSTEM INTERFACE ${quillet_pocketsphinx_includes})
target_link_libraries(quillet_pocketsphinx INTERFACE ${QUILLET_POCKETSPHINX_LINK_LIBRARIES})
add_library(Quillet::pocketsphinx ALIAS quillet_pocketsphinx)
pkg_get_variable(QUILLET_POCKETSPHINX_MODEL_DIR pocketsphinx modeldir)

if(QUILLET_BUILD_TESTS)
    add_library(Quillet::onnxruntime SHARED IMPORTED)
    set_target_properties(Quillet::onnxruntime PROPERTIES
        IMPORTED_LOCATION "${QUILLET_ONNXRUNTIME_LIBRARY}"
        IMPORTED_SONAME "libonnxruntime.so.1"
        INTERFACE_INCLUDE_DIRECTORIES "${QUILLET_ONNXRUNTIME_INCLUDE_DIR}")
endif()
