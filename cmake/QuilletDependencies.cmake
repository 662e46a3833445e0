# Every outside library Quillet builds against, as imported targets.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Qml Quick QuickControls2 Network WebSockets Svg Pdf DBus Test)
find_package(QCoro6 0.8 REQUIRED COMPONENTS Core Network WebSockets Qml)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(PkgConfig REQUIRED)

pkg_check_modules(QUILLET_ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
add_library(Quillet::icu ALIAS PkgConfig::QUILLET_ICU)
pkg_check_modules(QUILLET_LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
add_library(Quillet::libsecret ALIAS PkgConfig::QUILLET_LIBSECRET)
pkg_check_modules(QUILLET_PULSE REQUIRED IMPORTED_TARGET libpulse)
add_library(Quillet::pulse ALIAS PkgConfig::QUILLET_PULSE)
pkg_check_modules(QUILLET_SOXR REQUIRED IMPORTED_TARGET soxr)
add_library(Quillet::soxr ALIAS PkgConfig::QUILLET_SOXR)
pkg_check_modules(QUILLET_TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
add_library(Quillet::tesseract ALIAS PkgConfig::QUILLET_TESSERACT)
pkg_check_modules(QUILLET_X11 REQUIRED IMPORTED_TARGET x11 xi xcb)
add_library(Quillet::x11 ALIAS PkgConfig::QUILLET_X11)
# The speech recogniser of the cloud stand-in (devcloud only) and its US English model.
# Debian's pocketsphinx.pc names an include folder that the packages do not install: keep those that exist.
pkg_check_modules(QUILLET_POCKETSPHINX REQUIRED pocketsphinx)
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

# onnxruntime and the voice-activity model are not Debian packages: scripts/setup-deps.sh unpacks them.
find_path(QUILLET_ONNXRUNTIME_INCLUDE_DIR onnxruntime_cxx_api.h
    PATHS "${QUILLET_DEPS_DIR}/onnxruntime/include" NO_DEFAULT_PATH REQUIRED)
find_library(QUILLET_ONNXRUNTIME_LIBRARY NAMES onnxruntime
    PATHS "${QUILLET_DEPS_DIR}/onnxruntime/lib" NO_DEFAULT_PATH REQUIRED)
add_library(Quillet::onnxruntime SHARED IMPORTED)
set_target_properties(Quillet::onnxruntime PROPERTIES
    IMPORTED_LOCATION "${QUILLET_ONNXRUNTIME_LIBRARY}"
    IMPORTED_SONAME "libonnxruntime.so.1"
    INTERFACE_INCLUDE_DIRECTORIES "${QUILLET_ONNXRUNTIME_INCLUDE_DIR}")
find_file(QUILLET_VAD_MODEL silero_vad_v5.onnx
    PATHS "${QUILLET_DEPS_DIR}/models" NO_DEFAULT_PATH REQUIRED)
