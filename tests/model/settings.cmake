# Library settings (the settings file, its lock and retried writes), the Ordalo settings' rates and locale
# defaults, and the file store.
ordalo_add_test(model_settings_test SOURCES QVLibrarySettingsTest.cpp QVOrdaloSettingsTest.cpp
    LIBS ordalo_model ordalo_platform_plist)
ordalo_add_test(model_storage_test SOURCES QVStorageTest.cpp LIBS ordalo_model ordalo_platform_plist)
