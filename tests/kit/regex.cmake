# Regular expressions, JSON, thread-safe collections, file-system additions and localisation of the kit.
pkg_check_modules(ICU_FOR_TESTS REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
ordalo_add_test(kit_regex_test SOURCES QVRegularExpressionTest.cpp LIBS ordalo_kit PkgConfig::ICU_FOR_TESTS)
ordalo_add_test(kit_json_test SOURCES QVJSONTest.cpp LIBS ordalo_kit)
ordalo_add_test(kit_safeset_test SOURCES QVThreadSafeSetTest.cpp LIBS ordalo_kit)
ordalo_add_test(kit_filemanager_test SOURCES QVFileManagerTest.cpp LIBS ordalo_kit)
ordalo_add_test(kit_localize_test SOURCES QVLocalizeTest.cpp LIBS ordalo_kit Qt6::Widgets APP widgets)
