# Recognition on documents: the sender guessed from earlier documents, and exchange rates from a local rate server.
set(WIRING_TEST_LIBS ordalo_model ordalo_recognition ordalo_export ordalo_platform_store ordalo_platform_queue
    ordalo_platform_notify ordalo_platform_plist ordalo_platform_defaults Qt6::Network)
ordalo_add_test(model_sender_guess_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/SenderGuessTest.cpp
    LIBS ${WIRING_TEST_LIBS})
ordalo_add_test(model_library_exchange_rates_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/LibraryExchangeRatesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LibraryTestSupport.h LIBS ${WIRING_TEST_LIBS})
