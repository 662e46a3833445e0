# Small helpers that every folder's CMakeLists.txt uses.

function(quillet_warnings target)
    # A value changed and read again within one expression has no defined result: no build lets that through.
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
                                             -Werror=sequence-point)
endfunction()

# quillet_subsystem(chat [QML] LINKS overlay app ... [LIBRARIES Quillet::x11 ...] SOURCES Foo.h Foo.cpp View.qml ...)
#
# One folder, one static library `quillet_<folder>`. It links only the subsystems named in LINKS, and those must
# be added before it (the root adds the folders lowest first), so a lower folder can never link a higher one.
# A folder with QML files, or with C++ types registered for QML (say QML), is also the QML module
# `Quillet.<Folder>`. At build time every file's `#include "<folder>/..."` and `import Quillet.<Folder>` are
# checked against what the subsystem links, directly or through the folders it links.
function(quillet_subsystem name)
    cmake_parse_arguments(S "QML" "" "LINKS;LIBRARIES;SOURCES" ${ARGN})
    set(target quillet_${name})
    add_library(${target} STATIC)
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    # The generated QML type registrations include headers by their bare names.
    target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    quillet_warnings(${target})
    target_link_libraries(${target} PUBLIC quillet_base ${S_LIBRARIES})

    set(reachable ${name})
    foreach(dependency IN LISTS S_LINKS)
        if(NOT TARGET quillet_${dependency})
            message(FATAL_ERROR "${name} links ${dependency}, which is not a subsystem added before it: "
                                "a folder links only the folders below it (see the order in CMakeLists.txt).")
        endif()
        get_target_property(below quillet_${dependency} QUILLET_REACHABLE)
        list(APPEND reachable ${below})
        target_link_libraries(${target} PUBLIC quillet_${dependency})
    endforeach()
    list(REMOVE_DUPLICATES reachable)
    set_target_properties(${target} PROPERTIES QUILLET_REACHABLE "${reachable}")

    set(cpp_files "")
    set(qml_files "")
    set(checked_files "")
    foreach(file IN LISTS S_SOURCES)
        if(file MATCHES "\\.qml$")
            list(APPEND qml_files "${file}")
        else()
            list(APPEND cpp_files "${file}")
        endif()
        list(APPEND checked_files "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
    endforeach()
    target_sources(${target} PRIVATE ${cpp_files})

    if(qml_files OR S_QML)
        string(SUBSTRING "${name}" 0 1 first)
        string(TOUPPER "${first}" first)
        string(SUBSTRING "${name}" 1 -1 rest)
        qt_add_qml_module(${target}
            URI "Quillet.${first}${rest}"
            VERSION 1.0
            RESOURCE_PREFIX /qt/qml
            QML_FILES ${qml_files})
        set_property(GLOBAL APPEND PROPERTY QUILLET_QML_PLUGINS ${target}plugin)
    endif()

    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_files.txt")
    string(REPLACE ";" "\n" listed "${checked_files}")
    file(CONFIGURE OUTPUT "${list_file}" CONTENT "${listed}\n")
    string(REPLACE ";" "," reachable_arg "${reachable}")
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_layering.stamp")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND "${CMAKE_COMMAND}" "-DSUBSYSTEM=${name}" "-DREACHABLE=${reachable_arg}" "-DROOT=${PROJECT_SOURCE_DIR}"
                "-DFILES=${list_file}" "-DSTAMP=${stamp}" -P "${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake"
        DEPENDS ${checked_files} "${list_file}" "${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake"
        COMMENT "Checking what ${name} uses against what it links"
        VERBATIM)
    add_custom_target(${target}_layering DEPENDS "${stamp}")
    add_dependencies(${target} ${target}_layering)
endfunction()

# The QML modules of every subsystem, with their plugins: what the app and any program that loads its
# views link. Linking a static plugin imports it, so none of them needs Q_IMPORT_QML_PLUGIN.
function(quillet_add_qml_modules_target)
    get_property(plugins GLOBAL PROPERTY QUILLET_QML_PLUGINS)
    add_library(quillet_qml_modules INTERFACE)
    target_link_libraries(quillet_qml_modules INTERFACE ${plugins})
endfunction()

# quillet_add_test(NAME tst_support LABEL unit SOURCES ... [LIBRARIES ...] [ENVIRONMENT ...])
# unit and integration tests run offscreen; ui and e2e tests use the X display that scripts/test.sh starts.
function(quillet_add_test)
    cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBRARIES;ENVIRONMENT" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    quillet_warnings(${T_NAME})
    target_link_libraries(${T_NAME} PRIVATE quillet_testsupport quillet_qml_modules Qt6::Test Qt6::QuickTest ${T_LIBRARIES})
    # Its bounded waits, Qt Test's QTRY_ macros among them, grow with a slow build's wait factor.
    target_compile_options(${T_NAME} PRIVATE "SHELL:-include ${PROJECT_SOURCE_DIR}/tests/common/TestWaits.h")
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set(env "QT_LOGGING_RULES=com.quillet.*.debug=false" ${T_ENVIRONMENT})
    if(T_LABEL STREQUAL "unit" OR T_LABEL STREQUAL "integration")
        list(APPEND env "QT_QPA_PLATFORM=offscreen" "QT_QUICK_BACKEND=software")
    else()
        list(APPEND env "QT_QPA_PLATFORM=xcb")
        # One X display for all: tests that move the pointer or raise windows must not overlap.
        set_property(TEST ${T_NAME} APPEND PROPERTY RESOURCE_LOCK x11-display)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    # A slower build (the sanitizers') gives every test proportionally more time.
    if(QUILLET_TEST_TIMEOUT_FACTOR)
        math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${QUILLET_TEST_TIMEOUT_FACTOR}")
    endif()
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
endfunction()
