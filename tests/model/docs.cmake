# Document info and files, the document object, sender/category/tag assignment, search and period predicates.
set(DOCS_TEST_LIBS ordalo_model ordalo_export ordalo_recognition ordalo_platform_plist ordalo_platform_defaults
    ordalo_platform_queue)
ordalo_add_test(model_search_predicate_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/SearchPredicateTest.cpp
    LIBS ${DOCS_TEST_LIBS})
# Period bounds are local midnights: run the same cases west of UTC too.
add_test(NAME model_search_predicate_test_new_york COMMAND model_search_predicate_test)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/test-home/model_search_predicate_test_new_york)
set_tests_properties(model_search_predicate_test_new_york PROPERTIES TIMEOUT 300 ENVIRONMENT
    "${ORDALO_TEST_ENV};HOME=${PROJECT_BINARY_DIR}/test-home/model_search_predicate_test_new_york;TZ=America/New_York")
ordalo_add_test(model_document_info_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/DocumentInfoTest.cpp
    LIBS ${DOCS_TEST_LIBS})
ordalo_add_test(model_document_object_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/DocumentObjectTest.cpp
    LIBS ${DOCS_TEST_LIBS})
ordalo_add_test(model_document_assignment_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/DocumentAssignmentTest.cpp
    LIBS ${DOCS_TEST_LIBS})
ordalo_add_test(model_tag_lookup_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/TagLookupTest.cpp
    LIBS ${DOCS_TEST_LIBS} ordalo_window_values)
