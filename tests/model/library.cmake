# The library package and its lifecycle, the document controller, the change observers and the cloud manager.
ordalo_add_test(model_tree_data_observer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/QVTreeDataObserverTest.cpp
    LIBS ordalo_model ordalo_platform_notify)
ordalo_add_test(model_cloud_manager_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/QVCloudManagerTest.cpp LIBS ordalo_model)
ordalo_add_test(model_library_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/QVOrdaloLibraryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LibraryTestSupport.h LIBS ordalo_model ordalo_platform_store)
ordalo_add_test(model_library_controller_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/QVLibraryControllerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LibraryTestSupport.h LIBS ordalo_model ordalo_platform_defaults)
ordalo_add_test(model_library_commands_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/QVOrdaloLibraryCommandsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LibraryTestSupport.h LIBS ordalo_model ordalo_export ordalo_platform_defaults
    ordalo_platform_notify)
# The tool command end to end, with the truncate and sqlite3 commands.
ordalo_add_test(model_library_tool_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/LibraryToolTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LibraryTestSupport.h LIBS ordalo_model ENV "ORDALO_TOOL=$<TARGET_FILE:ordalo-tool>")
add_dependencies(model_library_tool_test ordalo-tool)
