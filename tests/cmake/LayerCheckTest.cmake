# Configures one small project per case with the real build helpers and checks that the layer check refuses
# exactly the faulty ones, with a message that names the fault.
# Run: cmake -DHELPERS=cmake/OrdaloHelpers.cmake -DWORK=<scratch dir> [-DGENERATOR=Ninja] -P LayerCheckTest.cmake

if(NOT HELPERS OR NOT WORK)
    message(FATAL_ERROR "usage: cmake -DHELPERS=<OrdaloHelpers.cmake> -DWORK=<dir> [-DGENERATOR=<g>] -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

# Stand-ins for the Qt modules, so the cases need no Qt.
set(_prelude [=[
cmake_minimum_required(VERSION 3.25)
project(layercheck LANGUAGES CXX)
add_library(Qt6::Core INTERFACE IMPORTED)
add_library(Qt6::Widgets INTERFACE IMPORTED)
set_property(TARGET Qt6::Widgets PROPERTY INTERFACE_LINK_LIBRARIES Qt6::Core)
add_library(Qt6::PrintSupport INTERFACE IMPORTED)
set_property(TARGET Qt6::PrintSupport PROPERTY INTERFACE_LINK_LIBRARIES Qt6::Widgets)
include("@HELPERS@")
file(WRITE ${PROJECT_BINARY_DIR}/empty.cpp "")
set(SRC ${PROJECT_BINARY_DIR}/empty.cpp)
]=])

# Each case: a name, the expected outcome (PASS or the regular expression the failure must print), the body.
set(_names)
function(layer_case name expect body)
    set(_names ${_names} ${name} PARENT_SCOPE)
    set(_expect_${name} "${expect}" PARENT_SCOPE)
    set(_body_${name} "${body}" PARENT_SCOPE)
endfunction()

layer_case(sound_tree PASS [=[
ordalo_add_library(low LAYER kit SOURCES ${SRC} PUBLIC_LIBS Qt6::Core)
ordalo_add_library(mid LAYER model SOURCES ${SRC} PRIVATE_LIBS low)
ordalo_add_library(top LAYER app SOURCES ${SRC} PUBLIC_LIBS mid PRIVATE_LIBS Qt6::PrintSupport)
ordalo_add_library(same LAYER model SOURCES ${SRC} PRIVATE_LIBS mid)
]=])

layer_case(upward_link "low \\(layer kit\\) links top of the higher layer app" [=[
ordalo_add_library(low LAYER kit SOURCES ${SRC})
ordalo_add_library(top LAYER app SOURCES ${SRC})
target_link_libraries(low PRIVATE top)
]=])

layer_case(upward_link_made_before_the_higher_library "mid \\(layer values\\) links top of the higher layer model" [=[
ordalo_add_library(mid LAYER values SOURCES ${SRC} PRIVATE_LIBS top)
ordalo_add_library(top LAYER model SOURCES ${SRC})
]=])

layer_case(widgets_below_the_gui_kit "mid \\(layer model, below the GUI kit\\) reaches Qt6::Widgets: mid -> Qt6::Widgets" [=[
ordalo_add_library(mid LAYER model SOURCES ${SRC} PRIVATE_LIBS Qt6::Widgets)
]=])

layer_case(print_support_through_a_library_without_layer
    "mid \\(layer import, below the GUI kit\\) reaches Qt6::PrintSupport: mid -> printlib -> Qt6::PrintSupport" [=[
add_library(printlib SHARED ${SRC})
target_link_libraries(printlib PUBLIC Qt6::PrintSupport)
ordalo_add_library(mid LAYER import SOURCES ${SRC} PRIVATE_LIBS printlib)
]=])

layer_case(missing_layer "ordalo_add_library\\(mid\\) has no LAYER\\. +Add `LAYER <layer>`" [=[
ordalo_add_library(mid SOURCES ${SRC})
]=])

layer_case(unknown_layer "unknown LAYER \"middle\"" [=[
ordalo_add_library(mid LAYER middle SOURCES ${SRC})
]=])

set(_generator_args)
if(GENERATOR)
    set(_generator_args -G "${GENERATOR}")
endif()
set(_failed)
foreach(_name ${_names})
    set(_dir ${WORK}/${_name})
    file(REMOVE_RECURSE ${_dir})
    string(CONFIGURE "${_prelude}" _text @ONLY)
    file(WRITE ${_dir}/src/CMakeLists.txt "${_text}${_body_${_name}}")
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${_dir}/src -B ${_dir}/build ${_generator_args}
        RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
    # CMake wraps long messages; join the lines before matching.
    string(REGEX REPLACE "\n *" " " _said "${_out}${_err}")
    if(_expect_${_name} STREQUAL "PASS")
        if(NOT _result EQUAL 0)
            list(APPEND _failed ${_name})
            message("FAIL ${_name}: configure should pass but failed:\n${_err}")
        else()
            message("ok   ${_name}")
        endif()
    elseif(_result EQUAL 0)
        list(APPEND _failed ${_name})
        message("FAIL ${_name}: configure should fail but passed")
    elseif(NOT _said MATCHES "${_expect_${_name}}")
        list(APPEND _failed ${_name})
        message("FAIL ${_name}: the message does not say \"${_expect_${_name}}\":\n${_err}")
    else()
        message("ok   ${_name}")
    endif()
endforeach()
if(_failed)
    message(FATAL_ERROR "layer check cases failed: ${_failed}")
endif()
