# cmake -DSUBSYSTEM=<folder> -DREACHABLE=<folder,folder,...> -DROOT=<source dir> -DFILES=<list file> -DSTAMP=<file>
#       -P CheckLayering.cmake
# Fails when a file of the subsystem includes a header of, or imports the QML module of, a project folder that
# the subsystem does not link.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" reachable "${REACHABLE}")
file(STRINGS "${FILES}" files)
set(violations "")
foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*(#[ \t]*include[ \t]*\"[A-Za-z_]+/|import[ \t]+Quillet\\.)")
    foreach(line IN LISTS lines)
        if(line MATCHES "#[ \t]*include[ \t]*\"([A-Za-z_]+)/")
            set(used "${CMAKE_MATCH_1}")
        elseif(line MATCHES "import[ \t]+Quillet\\.([A-Za-z]+)")
            string(TOLOWER "${CMAKE_MATCH_1}" used)
        else()
            continue()
        endif()
        if(IS_DIRECTORY "${ROOT}/${used}" AND NOT used IN_LIST reachable)
            string(APPEND violations "\n  ${file}: ${line}")
        endif()
    endforeach()
endforeach()
if(violations)
    message(FATAL_ERROR "${SUBSYSTEM} uses folders it does not link (a folder may use only those below it, "
                        "named in LINKS in its CMakeLists.txt):${violations}")
endif()
file(TOUCH "${STAMP}")
