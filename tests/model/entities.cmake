# The library's entities: model, insert defaults, titles, delete rules, amounts and currency.
ordalo_add_test(model_entities_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/EntityModelTest.cpp LIBS ordalo_model)
ordalo_add_test(model_document_amounts_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/DocumentAmountsTest.cpp
    LIBS ordalo_model)
