# The library package and its lifecycle, the document controller, the change observers and the cloud manager.
ordalo_add_test(model_tree_data_observer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/QVTreeDataObserverTest.cpp
    LIBS ordalo_model ordalo_platform_notify)
ordalo_add_test(model_cloud_manager_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/QVCloudManagerTest.cpp LIBS ordalo_model)
ordalo_add_test(model_library_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/QVOrdaloLibraryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LibraryTestSupport.h LIBS ordalo_model ordalo_platform_store)
