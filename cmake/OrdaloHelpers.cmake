# Shared build helpers: every subsystem library, test and benchmark is declared through these.

# ordalo_add_library(NAME SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library whose headers are included as "<folder>/<Class>.h" from the repository root.
# Every library is remembered so that the developer tool can link all of them.
function(ordalo_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    set_property(GLOBAL APPEND PROPERTY ORDALO_LIBRARIES ${name})
endfunction()

# The environment every test runs in: headless, pinned locale and time zone, a private HOME.
set(ORDALO_TEST_ENV
    "QT_QPA_PLATFORM=offscreen"
    "TZ=Europe/Berlin"
    "LANG=C.UTF-8"
    "LC_ALL=C.UTF-8"
    "OMP_THREAD_LIMIT=1"
    "QTWEBENGINE_DISABLE_SANDBOX=1"
    "QT_LOGGING_RULES=qt.qpa.*=false"
    "ORDALO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "ORDALO_BINARY_DIR=${PROJECT_BINARY_DIR}")

# ordalo_add_test(NAME SOURCES ... [LIBS ...] [APP core|gui|widgets] [ENV ...] [TIMEOUT s])
# One GoogleTest executable per behaviour; the shared main creates the Qt application kind asked for.
function(ordalo_add_test name)
    cmake_parse_arguments(ARG "" "APP;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
    if(NOT ARG_APP)
        set(ARG_APP core)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE ordalo_testsupport_${ARG_APP} ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set(home ${PROJECT_BINARY_DIR}/test-home/${name})
    file(MAKE_DIRECTORY ${home})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${ORDALO_TEST_ENV};HOME=${home};XDG_RUNTIME_DIR=${home}/run;${ARG_ENV}"
        TIMEOUT ${ARG_TIMEOUT})
endfunction()

# ordalo_add_bench(NAME SOURCES ... [LIBS ...])
function(ordalo_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# Adds every immediate sub-folder of the current folder that has a CMakeLists.txt.
macro(ordalo_add_subfolders)
    file(GLOB _children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT _children)
    foreach(_child ${_children})
        if(NOT _child STREQUAL "support" AND IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
            add_subdirectory(${_child})
        endif()
    endforeach()
endmacro()
