# The decimal (checked against Python's decimal module) and the base64 and digest functions.
ordalo_add_test(kit_decimal_test SOURCES QVDecimalTest.cpp LIBS ordalo_kit)
ordalo_add_test(kit_digest_test SOURCES QVDigestTest.cpp LIBS ordalo_kit TIMEOUT 600)
