# Shared by scripts/run and scripts/test: the Debian 12 packages zivede needs,
# installed only when missing. Sourced, not run.

# What building and running the program needs.
ZIVEDE_BUILD_PACKAGES=(
    cmake ninja-build g++
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libqt6sql6-sqlite libqt6sql6-psql
    libsqlite3-dev sqlite3 libpq-dev
    fonts-liberation2 locales
    libxlsxwriter-dev libzip-dev libpugixml-dev libexpat1-dev pkg-config
    qt6-translations-l10n
)

# What the spreadsheet layer's tests and benchmark use to check its files
# independently: openpyxl and XlsxWriter (run by /usr/bin/python3), and
# LibreOffice headless, which also converts .xls workbooks for the program.
ZIVEDE_OFFICE_PACKAGES=(
    python3-openpyxl python3-xlsxwriter libreoffice-calc-nogui
)

# Only for scripts/fuzz-office.
ZIVEDE_FUZZ_PACKAGES=(
    clang unzip
)

# Only for scripts/package: the Debian packaging tools, the icon's renderer
# and the checks of the package and of its menu entry and AppStream file.
ZIVEDE_PACKAGE_PACKAGES=(
    dpkg-dev debhelper fakeroot lintian
    librsvg2-bin desktop-file-utils appstream
)

# What the tests need on top: a PostgreSQL 15 server of their own, and an X
# server for looking at real windows; openpyxl reads the reports back.
ZIVEDE_TEST_PACKAGES=(
    postgresql-15 postgresql-client-15
    xvfb xauth
    python3-openpyxl
    libreoffice-calc-nogui # the import's tests have it write their workbooks
)

zivede_as_root()
{
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "Installing packages needs root, and sudo is not installed." >&2
        return 1
    fi
}

zivede_package_installed()
{
    [[ $(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) == "install ok installed" ]]
}

# zivede_install_packages PACKAGE...: apt-get update once, then install the missing ones.
zivede_install_packages()
{
    local missing=() package
    for package in "$@"; do
        zivede_package_installed "$package" || missing+=("$package")
    done
    if ((${#missing[@]} > 0)); then
        echo "Installing: ${missing[*]}"
        zivede_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q || return 1
        zivede_as_root env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null || return 1
    fi
    zivede_check_utf8_locale
}

# PostgreSQL clusters and the tests' file names want the C.UTF-8 locale. glibc
# 2.35 and later build it in; older images may need it generated.
zivede_check_utf8_locale()
{
    local locales
    locales=$(locale -a 2>/dev/null || true)
    if ! grep -qiE '^c\.utf-?8$' <<<"$locales"; then
        echo "The C.UTF-8 locale is missing; generating it." >&2
        zivede_as_root localedef -i C -f UTF-8 C.UTF-8 || return 1
    fi
}

# zivede_build SOURCE_DIR [TARGET...]: configure and build into SOURCE_DIR/build,
# everything when no target is named.
zivede_build()
{
    local source=$1
    shift
    local targets=()
    (($# > 0)) && targets=(--target "$@")
    # A compiler cache, when the machine has one, makes rebuilds of a fresh
    # clone cheap; nothing depends on it.
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$source" -B "$source/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "${launcher[@]}" &&
        cmake --build "$source/build" -j "$(nproc)" "${targets[@]}"
}
