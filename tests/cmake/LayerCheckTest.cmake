# Configures one small project per case with the real build helpers and checks that the layer check (and the rule
# that a test's name starts with its folder) refuses exactly the faulty ones, with a message that names the fault.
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

# The folder table of every case: a subfolder not listed takes its top folder's layer.
set(_table [=[
layers kit platform recognition values model import export gui app window
kit kit
values values
model model
import import
app app
window window
tools -
]=])

# Each case: a name, the expected outcome (PASS or the regular expression the failure must print), the body.
# "@<folder>" starts the build file of that folder (added in order before the rest of the top build file).
set(_names)
function(layer_case name expect body)
    set(_names ${_names} ${name} PARENT_SCOPE)
    set(_expect_${name} "${expect}" PARENT_SCOPE)
    set(_body_${name} "${body}" PARENT_SCOPE)
endfunction()

layer_case(sound_tree PASS [=[
@kit
ordalo_add_library(low SOURCES ${SRC} PUBLIC_LIBS Qt6::Core)
@model
ordalo_add_library(mid SOURCES ${SRC} PRIVATE_LIBS low)
ordalo_add_library(same LAYER model SOURCES ${SRC} PRIVATE_LIBS mid)
@app
ordalo_add_library(top SOURCES ${SRC} PUBLIC_LIBS mid PRIVATE_LIBS Qt6::PrintSupport)
@window/inspector
ordalo_add_library(inspector SOURCES ${SRC} PRIVATE_LIBS top Qt6::Widgets)
@tests/values/templates
ordalo_add_test(values_templates_token_test COMMAND true)
]=])

layer_case(upward_link "low \\(layer kit\\) links top of the higher layer app" [=[
@kit
ordalo_add_library(low SOURCES ${SRC})
@app
ordalo_add_library(top SOURCES ${SRC})
@
target_link_libraries(low PRIVATE top)
]=])

layer_case(upward_link_made_before_the_higher_library "mid \\(layer values\\) links top of the higher layer model" [=[
@values
ordalo_add_library(mid SOURCES ${SRC} PRIVATE_LIBS top)
@model
ordalo_add_library(top SOURCES ${SRC})
]=])

layer_case(new_subfolder_takes_its_top_folders_layer "low \\(layer model\\) links inspector of the higher layer window" [=[
@model
ordalo_add_library(low SOURCES ${SRC} PRIVATE_LIBS inspector)
@window/inspector
ordalo_add_library(inspector SOURCES ${SRC})
]=])

layer_case(widgets_below_the_gui_kit "mid \\(layer model, below the GUI kit\\) reaches Qt6::Widgets: mid -> Qt6::Widgets" [=[
@model
ordalo_add_library(mid SOURCES ${SRC} PRIVATE_LIBS Qt6::Widgets)
]=])

layer_case(print_support_through_a_library_without_layer
    "mid \\(layer import, below the GUI kit\\) reaches Qt6::PrintSupport: mid -> printlib -> Qt6::PrintSupport" [=[
@import
ordalo_add_library(mid SOURCES ${SRC} PRIVATE_LIBS printlib)
@
add_library(printlib SHARED ${SRC})
target_link_libraries(printlib PUBLIC Qt6::PrintSupport)
]=])

layer_case(library_in_an_unplaced_top_folder "ordalo_add_library\\(board\\): the folder \"dashboard\" has no layer\\. +Add its top folder to cmake/folder-layers\\.txt" [=[
@dashboard
ordalo_add_library(board SOURCES ${SRC})
]=])

layer_case(unplaced_top_folder "the top folder dashboard has no layer: add \"dashboard <layer>\" to cmake/folder-layers\\.txt" [=[
@dashboard
# A folder whose libraries are still to come.
]=])

layer_case(layer_argument_that_disagrees "ordalo_add_library\\(mid\\) says LAYER kit, but its folder \"model\" is on the layer model" [=[
@model
ordalo_add_library(mid LAYER kit SOURCES ${SRC})
]=])

layer_case(library_in_a_folder_without_layers "the folder \"tools\" is on \"-\"" [=[
@tools
ordalo_add_library(tool SOURCES ${SRC})
]=])

layer_case(test_named_after_another_folder
    "ordalo_add_test\\(export_token_test\\): a test's name starts with its folder under tests/, \"/\" as \"_\": values_templates_" [=[
@tests/values/templates
ordalo_add_test(export_token_test COMMAND true)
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
    file(WRITE ${_dir}/src/cmake/folder-layers.txt "${_table}")
    # Split the body at its "@<folder>" lines: each folder's part is its build file, the rest the top one's.
    string(REPLACE ";" "\\;" _body "${_body_${_name}}")
    string(REPLACE "\n" ";" _lines "${_body}")
    set(_folder "")
    set(_subdirs "")
    set(_top "")
    foreach(_line IN LISTS _lines)
        if(_line MATCHES "^@(.*)$")
            set(_folder "${CMAKE_MATCH_1}")
            if(_folder)
                file(WRITE ${_dir}/src/${_folder}/CMakeLists.txt "")
                string(APPEND _subdirs "add_subdirectory(${_folder})\n")
            endif()
        elseif(_folder)
            file(APPEND ${_dir}/src/${_folder}/CMakeLists.txt "${_line}\n")
        else()
            string(APPEND _top "${_line}\n")
        endif()
    endforeach()
    file(WRITE ${_dir}/src/CMakeLists.txt "${_text}${_subdirs}${_top}")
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
