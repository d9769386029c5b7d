#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Ordalo needs.
# Idempotent: packages already present are left alone, so a second run is quick.
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build ccache pkg-config git
    # the linker: several times faster than ld.bfd over the tests' static libraries
    lld
    # Qt 6.4
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
    qt6-declarative-dev qt6-webengine-dev qt6-webengine-dev-tools libqt6webenginecore6-bin
    qt6-image-formats-plugins qt6-pdf-dev libgl-dev
    # Qt's own texts (file dialogs, the fields' context menus, shortcut names) in the languages the program speaks
    qt6-translations-l10n
    # libraries
    libicu-dev libsqlite3-dev libpoppler-cpp-dev libpoppler-private-dev libpoppler-qt6-dev libqpdf-dev
    libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-eng
    libxlsxwriter-dev libzip-dev libgmime-3.0-dev libsane-dev libplist-dev libspdlog-dev libfmt-dev
    libglib2.0-dev zlib1g-dev libpng-dev libjpeg-dev libtiff-dev libgmp-dev
    # tests and their outside oracles
    libgtest-dev libgmock-dev python3 jq sqlite3 qpdf poppler-utils ghostscript groff
    # the export tests read workbooks, archives and DATEV files back with these
    python3-openpyxl libxml2-utils
    sane-utils libglib2.0-bin dbus shared-mime-info iso-codes
    # the scripting export is read back as a property list with plistutil
    libplist-utils
    # the trash listing of "gio trash --list" (trash tests)
    gvfs
    # the desktop entries are checked with desktop-file-validate; the user's caches made with its tools
    desktop-file-utils
    # xdg-email hands support requests and their bundle to the user's mail program
    xdg-utils
    # a real X server for checking the windows (xvfb-run), and the desktop's icon theme the sidebar draws from
    xvfb xauth adwaita-icon-theme
    # `make tidy` (run-clang-tidy comes with it)
    clang-tidy
    # the compiler of the ASan and UBSan build, and its sanitizers' run-time libraries
    clang libclang-rt-14-dev
    # fonts the layouts are measured with
    fonts-urw-base35 fonts-dejavu-core
    # the German locale the model side's tests run under a second time (numbers must not follow it)
    locales
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Makes the German UTF-8 locale unless it is there already.
make_german_locale() {
    locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8' && return 0
    $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen > /dev/null
    $SUDO locale-gen
}

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
make_german_locale
