# Dates, run once per pinned zone with GNU date as the oracle.
ordalo_add_test(kit_date_test SOURCES QVDateTest.cpp LIBS ordalo_kit)
ordalo_add_test(kit_date_test_new_york SOURCES QVDateTest.cpp LIBS ordalo_kit ENV TZ=America/New_York)
# The log line format, the log files and their excerpt.
ordalo_add_test(kit_log_formatter_test SOURCES QVLogFormatterTest.cpp LIBS ordalo_kit)
# Images and the colour palette.
pkg_check_modules(TIFF_FOR_TESTS REQUIRED IMPORTED_TARGET libtiff-4)
ordalo_add_test(kit_image_test SOURCES QVImageTest.cpp LIBS ordalo_kit PkgConfig::TIFF_FOR_TESTS APP gui)
