# OCR: the engine driver and the searchable-PDF processor (each recognition takes about half a second),
# the sender classifier and the exchange-rate service against a local server.
ordalo_add_test(recognition_ocr_test SOURCES QVOCRTest.cpp OcrPageImages.cpp OcrPageImages.h
    LIBS ordalo_recognition ordalo_platform_pdf Qt6::Gui APP gui)
ordalo_add_test(recognition_classifier_test SOURCES QVClassifierTest.cpp LIBS ordalo_recognition)
ordalo_add_test(recognition_exchange_rate_test SOURCES QVExchangeRateTest.cpp LIBS ordalo_recognition ordalo_platform_defaults Qt6::Network)
