#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the viewer need.
# As root it installs what is missing; as anyone else it only says what is.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config python3
    qt6-base-dev qt6-webengine-dev qt6-svg-dev libqt6svg6
    qt6-tools-dev qt6-tools-dev-tools libqt6sql6-sqlite qt6-translations-l10n
    libsqlite3-dev libxml2-dev zlib1g-dev libbz2-dev liblzma-dev libchm-dev fp-utils-3.2.2
    mandoc man-db manpages-dev
    libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev lld
    fonts-ipafont-gothic
    xvfb xauth dbus-daemon
    desktop-file-utils appstream lintian dpkg-dev fakeroot file
)
[ "${MORVEX_NO_UI:-}" = 1 ] && packages=(cmake ninja-build g++ python3 libgtest-dev libbenchmark-dev clang libclang-rt-14-dev lld)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
    echo "Missing Debian packages (install them as root): ${missing[*]}" >&2
    exit 1
fi
