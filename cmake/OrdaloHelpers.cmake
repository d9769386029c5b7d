# Shared build helpers: every subsystem library, test and benchmark is declared through these.

# The layers, from the bottom, and every folder's layer come from cmake/folder-layers.txt. A library may link
# libraries of its own layer and of the layers below it, never one above; a higher layer reaches down freely, a
# lower one reaches up only through a small interface it defines and the higher one installs at start-up. The
# layers from kit to export are the model side: they never reach Qt Widgets or PrintSupport.
set(ORDALO_FOLDER_LAYERS_FILE ${PROJECT_SOURCE_DIR}/cmake/folder-layers.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORDALO_FOLDER_LAYERS_FILE})
file(STRINGS ${ORDALO_FOLDER_LAYERS_FILE} _ordalo_table_lines REGEX "^[^#]")
set(ORDALO_LAYERS)
set(ORDALO_PLACED_FOLDERS)
foreach(_line ${_ordalo_table_lines})
    string(REGEX REPLACE "[ \t]+" ";" _fields "${_line}")
    list(POP_FRONT _fields _folder)
    if(_folder STREQUAL "layers")
        set(ORDALO_LAYERS ${_fields})
    elseif(_fields)
        list(APPEND ORDALO_PLACED_FOLDERS ${_folder})
        set("ORDALO_FOLDER_LAYER_${_folder}" ${_fields})
    endif()
endforeach()
# The top folders with layered libraries, bottom layer first (within a layer in the table's order): the folders the
# top build file adds.
set(ORDALO_SOURCE_FOLDERS)
foreach(_layer ${ORDALO_LAYERS})
    foreach(_folder ${ORDALO_PLACED_FOLDERS})
        if(NOT _folder MATCHES "/" AND "${ORDALO_FOLDER_LAYER_${_folder}}" STREQUAL _layer)
            list(APPEND ORDALO_SOURCE_FOLDERS ${_folder})
        endif()
    endforeach()
endforeach()
# The model side, kit to export: Pagewell's layer between it and the GUI kit draws with widgets too.
list(FIND ORDALO_LAYERS export _export_rank)
math(EXPR _model_side_layers "${_export_rank} + 1")
list(SUBLIST ORDALO_LAYERS 0 ${_model_side_layers} ORDALO_WIDGET_FREE_LAYERS)
set(ORDALO_WIDGET_TARGETS Qt6::Widgets Qt6::PrintSupport)

# The layer of a folder (relative to the repository root): its own entry in the table, else its nearest listed
# parent's; empty when its top folder is not placed, "-" for folders without layered libraries.
function(ordalo_folder_layer out folder)
    set(_at "${folder}")
    while(NOT _at STREQUAL "" AND NOT _at STREQUAL ".")
        if(DEFINED "ORDALO_FOLDER_LAYER_${_at}")
            set(${out} "${ORDALO_FOLDER_LAYER_${_at}}" PARENT_SCOPE)
            return()
        endif()
        get_filename_component(_at "${_at}" DIRECTORY)
    endwhile()
    set(${out} "" PARENT_SCOPE)
endfunction()

# Unity builds: a target's sources are compiled in batches, each a generated file that includes them, so that the
# Qt and standard headers are parsed, and the inline and template code they share is instantiated and compiled,
# once a batch rather than once a source (most of a compile here). A batch holds the whole target up to
# ORDALO_UNITY_BUILD_BATCH_SIZE sources; a larger target is split into batches of even size. One batch per target
# took 40 % less to compile than batches of 8; a developer who rebuilds one large folder again and again may
# configure smaller batches. The last batch also includes the target's generated moc code, which otherwise is a
# compile of its own that parses the Qt headers again. Our own batching, not CMAKE_UNITY_BUILD: its batch files
# include the sources by absolute path, so a clone in another folder would miss ccache; ours include them relative
# to the source root. A source that cannot share a batch (a name of its own file scope clashes with another's)
# sets SKIP_UNITY_BUILD_INCLUSION and is compiled alone.
option(ORDALO_UNITY_BUILD "Compile each target's sources in batches" ON)
set(ORDALO_UNITY_BUILD_BATCH_SIZE 64 CACHE STRING "Most sources in one batch of a unity build")

function(_ordalo_unity_sources target out)
    if(NOT ORDALO_UNITY_BUILD)
        set(${out} ${ARGN} PARENT_SCOPE)
        return()
    endif()
    set(_batched)
    foreach(_source ${ARGN})
        get_filename_component(_absolute ${_source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        file(RELATIVE_PATH _relative ${PROJECT_SOURCE_DIR} ${_absolute})
        get_source_file_property(_skip ${_absolute} SKIP_UNITY_BUILD_INCLUSION)
        if(_absolute MATCHES "\\.cpp$" AND NOT _relative MATCHES "^\\.\\./" AND NOT _skip)
            list(APPEND _batched ${_relative})
            set_source_files_properties(${_absolute} PROPERTIES HEADER_FILE_ONLY ON)
        endif()
    endforeach()
    list(LENGTH _batched _count)
    if(_count EQUAL 0)
        set(${out} ${ARGN} PARENT_SCOPE)
        return()
    endif()
    math(EXPR _batches "(${_count} + ${ORDALO_UNITY_BUILD_BATCH_SIZE} - 1) / ${ORDALO_UNITY_BUILD_BATCH_SIZE}")
    # The moc code AUTOMOC writes for the target's headers; relative to the batch file, for the same reason as the
    # sources. Its own compile is left out.
    set(_mocs ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp)
    set_source_files_properties(${_mocs} PROPERTIES HEADER_FILE_ONLY ON GENERATED ON)
    set(_units)
    set(_index 0)
    set(_done 0)
    set(_text "")
    foreach(_relative ${_batched})
        string(APPEND _text "#include \"${_relative}\"\n")
        math(EXPR _done "${_done} + 1")
        # Batch i ends after source ceil((i + 1) * count / batches), so the batches differ by one source at most.
        math(EXPR _end "((${_index} + 1) * ${_count} + ${_batches} - 1) / ${_batches}")
        if(_done EQUAL _end)
            if(_done EQUAL _count)
                string(APPEND _text "#include \"../${target}_autogen/mocs_compilation.cpp\"\n")
            endif()
            set(_unit ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${_index}.cpp)
            file(CONFIGURE OUTPUT ${_unit} CONTENT "// Generated by the build: one unity batch of ${target}.\n${_text}")
            list(APPEND _units ${_unit})
            math(EXPR _index "${_index} + 1")
            set(_text "")
        endif()
    endforeach()
    set(${out} ${ARGN} ${_units} PARENT_SCOPE)
endfunction()

# ordalo_add_library(NAME SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library whose headers are included as "<folder>/<Class>.h" from the repository root, on the layer of its
# folder (cmake/folder-layers.txt; `LAYER <layer>`, where still given, must say the same).
# Every library is remembered so that the developer tool can link all of them, and checked against its layer
# once the whole tree is configured.
function(ordalo_add_library name)
    cmake_parse_arguments(ARG "" "LAYER" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    string(REPLACE ";" " " _layers "${ORDALO_LAYERS}")
    file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    ordalo_folder_layer(_layer "${_folder}")
    if(_layer STREQUAL "")
        message(FATAL_ERROR "ordalo_add_library(${name}): the folder \"${_folder}\" has no layer. Add its top folder "
            "to cmake/folder-layers.txt with its layer, one of: ${_layers} (bottom first), e.g. \"${_folder} model\".")
    endif()
    if(NOT _layer IN_LIST ORDALO_LAYERS)
        message(FATAL_ERROR "ordalo_add_library(${name}): the folder \"${_folder}\" is on \"${_layer}\" in "
            "cmake/folder-layers.txt, which is no layer; the layers are: ${_layers}.")
    endif()
    if(ARG_LAYER AND NOT ARG_LAYER STREQUAL _layer)
        message(FATAL_ERROR "ordalo_add_library(${name}) says LAYER ${ARG_LAYER}, but its folder \"${_folder}\" is "
            "on the layer ${_layer} (cmake/folder-layers.txt); drop the LAYER argument or place the folder anew.")
    endif()
    _ordalo_unity_sources(${name} _sources ${ARG_SOURCES})
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    set_property(TARGET ${name} PROPERTY ORDALO_LAYER ${_layer})
    if(ORDALO_SANITIZE AND _layer IN_LIST ORDALO_SANITIZE_UNOPTIMIZED_LAYERS)
        target_compile_options(${name} PRIVATE -O0)
    endif()
    set_property(GLOBAL APPEND PROPERTY ORDALO_LIBRARIES ${name})
endfunction()

# The targets an entry of a link list names: generator expressions other than LINK_ONLY and the markers of
# links made from another folder are not targets; aliases count as what they stand for.
function(_ordalo_link_targets out)
    set(_targets)
    foreach(_item ${ARGN})
        if(_item MATCHES "^\\$<LINK_ONLY:(.+)>$")
            set(_item "${CMAKE_MATCH_1}")
        endif()
        if(_item MATCHES "^::@" OR _item MATCHES "\\$<" OR NOT TARGET "${_item}")
            continue()
        endif()
        get_target_property(_aliased ${_item} ALIASED_TARGET)
        if(_aliased)
            set(_item ${_aliased})
        endif()
        list(APPEND _targets ${_item})
    endforeach()
    set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# Every target a target links, directly or through others, as "target<TAB>path" pairs for the messages.
function(_ordalo_link_closure target out)
    set(_seen)
    set(_paths)
    set(_queue ${target})
    set(_path_${target} ${target})
    while(_queue)
        list(POP_FRONT _queue _current)
        set(_links)
        get_target_property(_imported ${_current} IMPORTED)
        if(NOT _imported)
            get_target_property(_direct ${_current} LINK_LIBRARIES)
            if(_direct)
                list(APPEND _links ${_direct})
            endif()
        endif()
        get_target_property(_interface ${_current} INTERFACE_LINK_LIBRARIES)
        if(_interface)
            list(APPEND _links ${_interface})
        endif()
        _ordalo_link_targets(_next ${_links})
        foreach(_dep ${_next})
            if(NOT _dep IN_LIST _seen AND NOT _dep STREQUAL target)
                list(APPEND _seen ${_dep})
                list(APPEND _queue ${_dep})
                set(_path_${_dep} "${_path_${_current}} -> ${_dep}")
                list(APPEND _paths "${_dep}\t${_path_${_dep}}")
            endif()
        endforeach()
    endwhile()
    set(${out} ${_paths} PARENT_SCOPE)
endfunction()

# Runs once the whole tree is configured: fails on a link to a higher layer and on Qt Widgets or PrintSupport
# below the GUI kit, naming the chain of links that reaches it.
function(ordalo_check_layers)
    get_property(_libraries GLOBAL PROPERTY ORDALO_LIBRARIES)
    set(_faults)
    # Every top folder with a build file is placed in the table, so a new one fails until it is.
    file(GLOB _build_files RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(_build_file ${_build_files})
        get_filename_component(_top "${_build_file}" DIRECTORY)
        if(NOT _top IN_LIST ORDALO_PLACED_FOLDERS AND NOT _top MATCHES "^build")
            list(APPEND _faults "the top folder ${_top} has no layer: add \"${_top} <layer>\" to cmake/folder-layers.txt")
        endif()
    endforeach()
    foreach(_lib ${_libraries})
        get_target_property(_layer ${_lib} ORDALO_LAYER)
        list(FIND ORDALO_LAYERS ${_layer} _rank)
        _ordalo_link_closure(${_lib} _reached)
        foreach(_entry ${_reached})
            string(REPLACE "\t" ";" _entry "${_entry}")
            list(GET _entry 0 _dep)
            list(GET _entry 1 _path)
            # Each fault is named once, where it starts: an upward link at the library that makes it, a widget
            # reached through other libraries of the model side at the first of them.
            string(REPLACE " -> " ";" _chain "${_path}")
            list(LENGTH _chain _hops)
            get_target_property(_dep_layer ${_dep} ORDALO_LAYER)
            if(_dep_layer AND _hops EQUAL 2)
                list(FIND ORDALO_LAYERS ${_dep_layer} _dep_rank)
                if(_dep_rank GREATER _rank)
                    list(APPEND _faults "${_lib} (layer ${_layer}) links ${_dep} of the higher layer ${_dep_layer}")
                endif()
            endif()
            if(_layer IN_LIST ORDALO_WIDGET_FREE_LAYERS AND _dep IN_LIST ORDALO_WIDGET_TARGETS)
                list(SUBLIST _chain 1 -1 _between)
                list(REMOVE_ITEM _between ${_dep})
                set(_through_model_side FALSE)
                foreach(_hop ${_between})
                    get_target_property(_hop_layer ${_hop} ORDALO_LAYER)
                    if(_hop_layer IN_LIST ORDALO_WIDGET_FREE_LAYERS)
                        set(_through_model_side TRUE)
                    endif()
                endforeach()
                if(NOT _through_model_side)
                    list(APPEND _faults "${_lib} (layer ${_layer}, below the GUI kit) reaches ${_dep}: ${_path}")
                endif()
            endif()
        endforeach()
    endforeach()
    if(_faults)
        list(REMOVE_DUPLICATES _faults)
        string(REPLACE ";" "\n  " _text "${_faults}")
        string(REPLACE ";" " " _layers "${ORDALO_LAYERS}")
        message(FATAL_ERROR "Layer check failed:\n  ${_text}\nLayers only point down (${_layers}); a lower "
            "layer reaches a higher one through an interface it defines and the higher one installs.")
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL ordalo_check_layers)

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

# ordalo_add_test(NAME SOURCES ... [LIBS ...] [APP core|gui|widgets] [ENV ...] [TIMEOUT s] [TIME_ZONES zone ...]
#                 [LAUNCHER command ...] [DEFINITIONS def ...] [DEPENDS target ...] [COST s])
# ordalo_add_test(NAME COMMAND command ... [ENV ...] [TIMEOUT s] [COST s])
# One test a behaviour, of GoogleTest cases in its SOURCES. A test folder builds one executable for all of them,
# <folder, "/" as "_">_tests (kit_tests, platform_store_tests), its sources compiled in unity batches: a link and
# a parse of the shared headers a folder rather than a test. The test NAME runs that executable on the cases of its
# own sources only, in the Qt application kind it asks for (the executable links the highest kind of its folder);
# one that links the model, directly or through another library, has the model side started as the programs do
# (qv::startModelSide()). DEFINITIONS and DEPENDS go to the folder's executable. With TIME_ZONES the test runs
# once per zone: the first under NAME, each other one under NAME_<zone's last part, lower case>
# ("America/New_York": _new_york). With LAUNCHER the executable runs under that command (`dbus-run-session --`: a
# session bus of the test's own). With COMMAND the test is that command (a script), run in the same environment.
# COST: about the seconds of CPU one run takes, given for the longest tests: ctest starts the costliest first, and a
# fresh build folder has no figures of its own runs, so a long test started last would end the run alone.
# Every test carries two labels: its folder under tests/ and the layer of the source folder it tests
# (cmake/folder-layers.txt), so `ctest -L '^platform/store$'` runs one folder and `ctest -L '^gui$'` one layer.
function(ordalo_add_test name)
    cmake_parse_arguments(ARG "PROGRAM" "APP;TIMEOUT;COST" "SOURCES;LIBS;ENV;TIME_ZONES;LAUNCHER;COMMAND;DEFINITIONS;DEPENDS"
        ${ARGN})
    if(NOT ARG_APP)
        set(ARG_APP core)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    if(NOT ARG_TIME_ZONES)
        set(ARG_TIME_ZONES Europe/Berlin)
    endif()
    file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    # The name says where the test is, so that `ctest -R '^kit_'` runs the tests of tests/kit and no others.
    string(REPLACE "/" "_" _prefix "${_folder}")
    if(NOT name MATCHES "^${_prefix}_")
        message(FATAL_ERROR "ordalo_add_test(${name}): a test's name starts with its folder under tests/, "
            "\"/\" as \"_\": ${_prefix}_...")
    endif()
    if(NOT ARG_COMMAND)
        string(REPLACE "/" "_" _executable "${_folder}_tests")
        set(_arguments --ordalo-app=${ARG_APP})
        set(_own_sources)
        foreach(_source ${ARG_SOURCES})
            get_filename_component(_absolute ${_source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
            set_property(DIRECTORY APPEND PROPERTY ORDALO_FOLDER_TEST_SOURCES ${_absolute})
            if(_absolute MATCHES "\\.cpp$")
                file(RELATIVE_PATH _relative ${PROJECT_SOURCE_DIR} ${_absolute})
                list(APPEND _own_sources ${_relative})
            endif()
        endforeach()
        string(REPLACE ";" "," _own_sources "${_own_sources}")
        list(APPEND _arguments --ordalo-sources=${_own_sources})
        set_property(DIRECTORY APPEND PROPERTY ORDALO_FOLDER_TEST_LIBS ${ARG_LIBS})
        set_property(DIRECTORY APPEND PROPERTY ORDALO_FOLDER_TEST_DEFINITIONS ${ARG_DEFINITIONS})
        set_property(DIRECTORY APPEND PROPERTY ORDALO_FOLDER_TEST_DEPENDS ${ARG_DEPENDS})
        set_property(DIRECTORY APPEND PROPERTY ORDALO_FOLDER_TEST_APPS ${ARG_APP})
        # PROGRAM: the test runs the whole program in its own process, its window features (the program
        # extensions) compiled in as the program has them.
        if(ARG_PROGRAM)
            set_property(DIRECTORY PROPERTY ORDALO_FOLDER_TEST_PROGRAM TRUE)
        endif()
        # Whatever links the model (directly or through another library) gets the model side started.
        foreach(_lib ${ARG_LIBS})
            if(TARGET ${_lib} AND TARGET ordalo_model)
                set(_reaches_model FALSE)
                if(_lib STREQUAL "ordalo_model")
                    set(_reaches_model TRUE)
                else()
                    _ordalo_link_closure(${_lib} _reached)
                    if(_reached MATCHES "(^|;)ordalo_model\t")
                        set(_reaches_model TRUE)
                    endif()
                endif()
                if(_reaches_model)
                    list(APPEND _arguments --ordalo-model-side)
                    set_property(DIRECTORY PROPERTY ORDALO_FOLDER_TEST_MODEL_SIDE TRUE)
                    break()
                endif()
            endif()
        endforeach()
        get_property(_declared DIRECTORY PROPERTY ORDALO_FOLDER_TEST_EXECUTABLE)
        if(NOT _declared)
            set_property(DIRECTORY PROPERTY ORDALO_FOLDER_TEST_EXECUTABLE ${_executable})
            cmake_language(DEFER CALL _ordalo_add_folder_test_executable)
        endif()
    endif()
    set_property(GLOBAL APPEND PROPERTY ORDALO_TEST_FOLDERS ${_folder})
    set(_labels ${_folder})
    ordalo_folder_layer(_layer "${_folder}")
    if(_layer IN_LIST ORDALO_LAYERS AND NOT _layer STREQUAL _folder)
        list(APPEND _labels ${_layer})
    endif()
    list(GET ARG_TIME_ZONES 0 _first_zone)
    foreach(_zone ${ARG_TIME_ZONES})
        set(_test ${name})
        if(NOT _zone STREQUAL _first_zone)
            string(REGEX REPLACE "^.*/" "" _suffix "${_zone}")
            string(TOLOWER "${_suffix}" _suffix)
            set(_test ${name}_${_suffix})
        endif()
        if(ARG_COMMAND)
            add_test(NAME ${_test} COMMAND ${ARG_COMMAND})
        else()
            add_test(NAME ${_test} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${_executable}> ${_arguments})
        endif()
        set(home ${PROJECT_BINARY_DIR}/test-home/${_test})
        file(MAKE_DIRECTORY ${home})
        set_tests_properties(${_test} PROPERTIES
            ENVIRONMENT "${ORDALO_TEST_ENV};HOME=${home};XDG_RUNTIME_DIR=${home}/run;TZ=${_zone};${ARG_ENV}"
            TIMEOUT ${ARG_TIMEOUT}
            LABELS "${_labels}")
        if(ARG_COST)
            set_tests_properties(${_test} PROPERTIES COST ${ARG_COST})
        endif()
    endforeach()
endfunction()

# Runs at the end of a test folder's build file: its one executable, of every test's sources (each once), linking
# the test support of the highest application kind any of its tests asks for and every test's libraries.
function(_ordalo_add_folder_test_executable)
    get_property(executable DIRECTORY PROPERTY ORDALO_FOLDER_TEST_EXECUTABLE)
    get_property(_sources DIRECTORY PROPERTY ORDALO_FOLDER_TEST_SOURCES)
    get_property(_libs DIRECTORY PROPERTY ORDALO_FOLDER_TEST_LIBS)
    get_property(_definitions DIRECTORY PROPERTY ORDALO_FOLDER_TEST_DEFINITIONS)
    get_property(_depends DIRECTORY PROPERTY ORDALO_FOLDER_TEST_DEPENDS)
    get_property(_apps DIRECTORY PROPERTY ORDALO_FOLDER_TEST_APPS)
    get_property(_model_side DIRECTORY PROPERTY ORDALO_FOLDER_TEST_MODEL_SIDE)
    get_property(_program DIRECTORY PROPERTY ORDALO_FOLDER_TEST_PROGRAM)
    list(REMOVE_DUPLICATES _sources)
    set(_kind core)
    if(widgets IN_LIST _apps)
        set(_kind widgets)
    elseif(gui IN_LIST _apps)
        set(_kind gui)
    endif()
    _ordalo_unity_sources(${executable} _sources ${_sources})
    add_executable(${executable} ${_sources})
    set_target_properties(${executable} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
    # A fixture in a test source's anonymous namespace is a base of its cases; in a batch the source is an included
    # file, for which GCC warns of that, though the batch is one translation unit. (Test code compiles unoptimized:
    # tests/CMakeLists.txt.)
    target_compile_options(${executable} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    if(_libs)
        list(REMOVE_DUPLICATES _libs)
    endif()
    target_link_libraries(${executable} PRIVATE ordalo_testsupport_${_kind} ${_libs})
    if(_model_side)
        target_link_libraries(${executable} PRIVATE ordalo_testsupport_model_startup)
    endif()
    if(_definitions)
        list(REMOVE_DUPLICATES _definitions)
        target_compile_definitions(${executable} PRIVATE ${_definitions})
    endif()
    if(_depends)
        list(REMOVE_DUPLICATES _depends)
        add_dependencies(${executable} ${_depends})
    endif()
    if(_program)
        set_property(GLOBAL APPEND PROPERTY ORDALO_PROGRAM_EXTENSION_USERS ${executable})
    endif()
endfunction()

# Every test folder (tests/kit, tests/gui/widgets, tests/platform/store) has a target that builds its own
# executables (tests and their helper programs) and nothing of its sub-folders: ordalo_tests_<folder, "/" as "_">
# (ordalo_tests_kit, ordalo_tests_gui_widgets). Its tests carry the folder as label, so a run over some folders
# builds and runs only theirs and the libraries they link (`cmake --build B --target ordalo_tests_model`,
# `ctest -L '^model$'`). test-folders.txt in the build folder lists "folder target" a line, for tools that pick
# folders by the same pattern as the labels (`make asan ASAN_FOLDERS=...`).
function(ordalo_add_test_folder_targets)
    get_property(_folders GLOBAL PROPERTY ORDALO_TEST_FOLDERS)
    list(REMOVE_DUPLICATES _folders)
    list(SORT _folders)
    set(_listing "")
    set(_layer_listing "")
    foreach(_folder ${_folders})
        set(_executables)
        get_property(_targets DIRECTORY ${PROJECT_SOURCE_DIR}/tests/${_folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(_target ${_targets})
            get_target_property(_type ${_target} TYPE)
            if(_type STREQUAL "EXECUTABLE")
                list(APPEND _executables ${_target})
            endif()
        endforeach()
        string(REPLACE "/" "_" _name "ordalo_tests_${_folder}")
        add_custom_target(${_name})
        if(_executables)
            add_dependencies(${_name} ${_executables})
        endif()
        string(APPEND _listing "${_folder} ${_name}\n")
        ordalo_folder_layer(_layer "${_folder}")
        if(_layer IN_LIST ORDALO_LAYERS AND NOT _layer STREQUAL _folder)
            string(APPEND _layer_listing "${_layer} ${_name}\n")
        endif()
    endforeach()
    file(WRITE ${PROJECT_BINARY_DIR}/test-folders.txt "${_listing}${_layer_listing}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL ordalo_add_test_folder_targets)

# ordalo_add_bench(NAME SOURCES ... [LIBS ...])
# Every bench links the bench support (bench/support): one way to measure a process step (wall time and peak
# memory), the main thread's stall, to time the sqlite3 shell and to make, fill and open a large library.
function(ordalo_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    # Figures printed with printf whatever the desktop's locale (bench/support/NumbersInC.cpp).
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/bench/support/NumbersInC.cpp)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
    target_link_libraries(${name} PRIVATE ordalo_bench_support ${ARG_LIBS})
    set_property(GLOBAL APPEND PROPERTY ORDALO_BENCHES ${name})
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

# ordalo_add_program_extension(SOURCES ... [LIBS ...])
# A feature above the app layer (a window folder) joins the program `Ordalo`: its sources, which register a
# ProgramExtension (app/ProgramExtensions.h), are compiled into the program itself so that the registration
# is always linked, and the program links LIBS. The app layer links none of it. Call it from a folder added after
# app/ (every window folder is). Test executables of a folder with a PROGRAM test get the same sources and LIBS.
function(ordalo_add_program_extension)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT TARGET Ordalo)
        message(FATAL_ERROR "ordalo_add_program_extension: the program Ordalo is not declared yet; call it from a "
            "folder that is added after app/.")
    endif()
    set(_sources)
    foreach(_source ${ARG_SOURCES})
        get_filename_component(_absolute ${_source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND _sources ${_absolute})
        if(ORDALO_UNITY_BUILD AND _absolute MATCHES "\\.cpp$")
            # Compiled in the program's batches once every folder has added its own (see below).
            set_source_files_properties(${_absolute} TARGET_DIRECTORY Ordalo PROPERTIES HEADER_FILE_ONLY ON)
            file(RELATIVE_PATH _relative ${PROJECT_SOURCE_DIR} ${_absolute})
            set_property(GLOBAL APPEND PROPERTY ORDALO_PROGRAM_EXTENSION_SOURCES ${_relative})
        endif()
    endforeach()
    target_sources(Ordalo PRIVATE ${_sources})
    target_link_libraries(Ordalo PRIVATE ${ARG_LIBS})
    set_property(GLOBAL APPEND PROPERTY ORDALO_PROGRAM_EXTENSION_FILES ${_sources})
    set_property(GLOBAL APPEND PROPERTY ORDALO_PROGRAM_EXTENSION_LIBS ${ARG_LIBS})
endfunction()

# The extensions' sources each include much of the window layers; batched, those headers are parsed once.
function(_ordalo_add_program_extension_batches)
    get_property(_relatives GLOBAL PROPERTY ORDALO_PROGRAM_EXTENSION_SOURCES)
    get_property(_files GLOBAL PROPERTY ORDALO_PROGRAM_EXTENSION_FILES)
    get_property(_libs GLOBAL PROPERTY ORDALO_PROGRAM_EXTENSION_LIBS)
    get_property(_users GLOBAL PROPERTY ORDALO_PROGRAM_EXTENSION_USERS)
    set(_text "")
    foreach(_relative ${_relatives})
        string(APPEND _text "#include \"${_relative}\"\n")
    endforeach()
    if(_text)
        set(_unit ${PROJECT_BINARY_DIR}/app/unity/Ordalo_extensions.cpp)
        file(CONFIGURE OUTPUT ${_unit} CONTENT "// Generated by the build: the program extensions in one batch.\n${_text}")
        target_sources(Ordalo PRIVATE ${_unit})
        set(_files ${_unit})
    endif()
    foreach(_user ${_users})
        target_sources(${_user} PRIVATE ${_files})
        target_link_libraries(${_user} PRIVATE ${_libs})
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _ordalo_add_program_extension_batches)
