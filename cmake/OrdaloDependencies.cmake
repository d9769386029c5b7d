# Every outside package, found once, each under one target name. The folders link these names and look for
# nothing themselves; a new dependency gets its line here (and its Debian package in scripts/install-deps.sh).
#
#   Qt6::<Module>          Qt 6 (Core Gui Widgets UiTools PrintSupport Network Concurrent Qml DBus Test Xml
#                          WebEngineCore WebEngineWidgets; LinguistTools for the strings tables)
#   Ordalo::ICU            ICU (common and i18n): reached through kit/IcuTypes.h by the kit's strings, dates and
#                          expressions, the transformers' formats, the predicate's folding and the store's collation
#   Ordalo::SQLite         sqlite3: the object store (platform/store) and the predicate's query functions only
#   Ordalo::Poppler        poppler-cpp and poppler's core (text device): platform/pdf only
#   Ordalo::QPDF           qpdf: platform/pdf only
#   Ordalo::Tesseract      tesseract 5 with leptonica: the recognition's engine driver only
#   OpenMP::OpenMP_CXX     the engine's thread runtime, kept to one thread a recognition: the engine driver only
#   Ordalo::PList          libplist: platform/plist only
#   Ordalo::GMime          GMime 3: platform/mail only
#   Ordalo::GIO            GIO (desktop entries, launching applications): platform/apps only
#   Ordalo::Zip            libzip: platform/zip only
#   Ordalo::SANE           sane-backends: the scan helper program only
#   Ordalo::XlsxWriter     libxlsxwriter: the export service's XLSX writer only
#   Ordalo::Spdlog         spdlog: the kit's log only
#   Ordalo::TIFF           libtiff: the tests' multi-page TIFF fixtures only
#   GTest::gtest/gmock     GoogleTest: the tests only

find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets UiTools PrintSupport Network Concurrent Qml DBus Test Xml
    WebEngineCore WebEngineWidgets LinguistTools)
find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
find_package(spdlog REQUIRED)
find_package(OpenMP REQUIRED COMPONENTS CXX)

# ordalo_dependency(NAME pkg-config-module ...): Ordalo::NAME for the modules, found through pkg-config.
function(ordalo_dependency name)
    pkg_check_modules(ORDALO_DEP_${name} REQUIRED IMPORTED_TARGET GLOBAL ${ARGN})
    add_library(Ordalo::${name} ALIAS PkgConfig::ORDALO_DEP_${name})
endfunction()

ordalo_dependency(ICU icu-uc icu-i18n)
ordalo_dependency(SQLite sqlite3)
ordalo_dependency(Poppler poppler-cpp poppler)
ordalo_dependency(QPDF libqpdf)
# qpdf's JSON header holds a vector of its own class before the class is complete; in C++20 that vector's destructor
# is constexpr, and clang with this standard library instantiates it there and stops. The two targets that include
# qpdf's headers then compile as C++17, which they need no more than (ORDALO_QPDF_CXX_STANDARD, empty where C++20 works).
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_INCLUDES ${ORDALO_DEP_QPDF_INCLUDE_DIRS})
set(CMAKE_REQUIRED_FLAGS -std=c++20)
check_cxx_source_compiles("#include <qpdf/QPDFObjectHandle.hh>
int main() { return 0; }" ORDALO_QPDF_COMPILES_AS_CXX20)
unset(CMAKE_REQUIRED_INCLUDES)
unset(CMAKE_REQUIRED_FLAGS)
set(ORDALO_QPDF_CXX_STANDARD "")
if(NOT ORDALO_QPDF_COMPILES_AS_CXX20)
    set(ORDALO_QPDF_CXX_STANDARD 17)
endif()
# ordalo_qpdf_standard(TARGET): a target that includes qpdf's headers compiles as the check above found it must. Our
# own headers it includes keep C++20's defaulted comparisons, which clang takes in C++17 as an extension and warns of.
function(ordalo_qpdf_standard target)
    if(ORDALO_QPDF_CXX_STANDARD)
        set_target_properties(${target} PROPERTIES CXX_STANDARD ${ORDALO_QPDF_CXX_STANDARD})
        if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
            target_compile_options(${target} PRIVATE -Wno-c++20-extensions)
        endif()
    endif()
endfunction()
ordalo_dependency(Tesseract tesseract lept)
ordalo_dependency(PList libplist-2.0)
ordalo_dependency(GMime gmime-3.0)
ordalo_dependency(GIO gio-2.0 gio-unix-2.0)
ordalo_dependency(Zip libzip)
ordalo_dependency(SANE sane-backends)
ordalo_dependency(XlsxWriter xlsxwriter)
ordalo_dependency(TIFF libtiff-4)
add_library(Ordalo::Spdlog ALIAS spdlog::spdlog)
