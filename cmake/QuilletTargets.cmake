# Small helpers that every folder's CMakeLists.txt uses.

function(quillet_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
endfunction()

# quillet_sources(Foo.cpp Foo.h View.qml): C++ files go into quillet_core, QML files into the Quillet module.
function(quillet_sources)
    # The generated QML type registrations include headers by their bare names.
    target_include_directories(quillet_core PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    foreach(file IN LISTS ARGN)
        if(file MATCHES "\\.qml$")
            file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
            set_property(GLOBAL APPEND PROPERTY QUILLET_QML_FILES "${rel}")
        else()
            target_sources(quillet_core PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
        endif()
    endforeach()
endfunction()

# quillet_add_test(NAME tst_support LABEL unit SOURCES ... [LIBRARIES ...] [ENVIRONMENT ...])
# unit and integration tests run offscreen; ui and e2e tests use the X display that scripts/test.sh starts.
function(quillet_add_test)
    cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBRARIES;ENVIRONMENT" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    quillet_warnings(${T_NAME})
    target_link_libraries(${T_NAME} PRIVATE quillet_core quillet_coreplugin quillet_testsupport Qt6::Test ${T_LIBRARIES})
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
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
endfunction()
