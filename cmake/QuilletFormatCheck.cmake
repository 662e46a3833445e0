# `format-check`: fails when a C++ file of the project differs from what .clang-format makes of it.
# The files are listed when the target runs, so a file added since configuring is checked too.
find_program(QUILLET_CLANG_FORMAT NAMES clang-format)
if(QUILLET_CLANG_FORMAT)
    add_custom_target(format-check
        COMMAND ${CMAKE_COMMAND} -DCLANG_FORMAT=${QUILLET_CLANG_FORMAT} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                -DBINARY_DIR=${PROJECT_BINARY_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/format-check.cmake
        COMMENT "Checking the C++ formatting"
        VERBATIM)
else()
    add_custom_target(format-check
        COMMAND ${CMAKE_COMMAND} -E echo "format-check: clang-format not found (scripts/setup-deps.sh installs it)"
        COMMAND ${CMAKE_COMMAND} -E false
        VERBATIM)
endif()
