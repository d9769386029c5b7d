# String additions, collection additions, value coercions.
ordalo_add_test(kit_string_test SOURCES QVStringTest.cpp LIBS ordalo_kit)
ordalo_add_test(kit_collection_test SOURCES QVCollectionTest.cpp LIBS ordalo_kit)
ordalo_add_test(kit_coercion_test SOURCES QVCoercionTest.cpp LIBS ordalo_kit)
