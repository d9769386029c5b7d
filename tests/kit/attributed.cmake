# Attributed text: runs, joining and drawing into a rectangle (needs a GUI application for fonts).
ordalo_add_test(kit_attributed_string_test SOURCES QVAttributedStringTest.cpp LIBS ordalo_kit APP gui)
