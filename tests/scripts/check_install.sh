#!/usr/bin/env bash
# check_install.sh BUILD SOURCE: installs the build into a temporary prefix
# and checks the layout, runs the installed program through its link, and
# validates the desktop entry and the AppStream metadata when the validators
# are installed (scripts/install-deps.sh installs them).
set -uo pipefail
build=$1 source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
chmod 755 "$prefix"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
has() { [ -e "$prefix/$1" ] || fail "missing: $1"; }

if ! cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1; then
    cat "$prefix/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi
rm -f "$prefix/install.log"

program=lib/morvexviewer/morvexviewer
[ -f "$prefix/$program" ] && [ -x "$prefix/$program" ] || fail "not an executable: $program"
has lib/morvexviewer/engine/libmorvex_engine.so
(cd "$source/sites" && find . -type f) | while read -r file; do
    cmp -s "$source/sites/$file" "$prefix/lib/morvexviewer/$file" || echo "FAIL: bundled site file $file"
done | grep . && failures=$((failures + 1))
[ -L "$prefix/bin/morvexviewer" ] && [ "$(readlink "$prefix/bin/morvexviewer")" = ../lib/morvexviewer/morvexviewer ] ||
    fail "bin/morvexviewer is not the relative link ../lib/morvexviewer/morvexviewer"
has share/applications/io.github.morvexviewer.MorvexViewer.desktop
has share/icons/hicolor/scalable/apps/morvexviewer.svg
has share/dbus-1/services/io.github.morvexviewer.MorvexViewer.service
entry="$prefix/share/applications/io.github.morvexviewer.MorvexViewer.desktop"
grep -qx 'DBusActivatable=true' "$entry" || fail "desktop entry: DBusActivatable"
grep -qx 'MimeType=x-scheme-handler/dash-plugin;x-scheme-handler/dash;' "$entry" || fail "desktop entry: MimeType"
grep -qx 'Name=io.github.morvexviewer.MorvexViewer' "$prefix/share/dbus-1/services/io.github.morvexviewer.MorvexViewer.service" ||
    fail "D-Bus service file: Name"
metainfo=("$prefix"/share/metainfo/*.metainfo.xml)
[ ${#metainfo[@]} -eq 1 ] && [ -f "${metainfo[0]}" ] || fail "not one metainfo file in share/metainfo"
has share/man/man1/morvexviewer.1.gz
gzip -dc "$prefix/share/man/man1/morvexviewer.1.gz" 2>/dev/null | grep -q '^\.TH MORVEXVIEWER 1' || fail "manual page"
has share/doc/morvexviewer/copyright
has share/doc/morvexviewer/changelog.gz

# The installed program, started through its link, without a display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/morvexviewer" --version 2>&1)
code=$?
[ $code -eq 0 ] && [[ $version =~ ^MorvexViewer\ [0-9.]+\ \(Qt\ 6 ]] || fail "--version: exit $code: $version"
# It finds its folder from the link's target.
real=$(cd "$prefix" && pwd -P)
env -u DISPLAY "$prefix/bin/morvexviewer" --help | grep -qxF "  $real/lib/morvexviewer/" ||
    fail "--help does not name $real/lib/morvexviewer/ as the site list folder"
# A user who cannot write the program's folder keeps the settings in theirs.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    help=$(env -u DISPLAY HOME=/nonexistent XDG_CONFIG_HOME=/tmp/morvex-config-of-nobody \
        setpriv --reuid=65534 --regid=65534 --clear-groups "$prefix/bin/morvexviewer" --help)
    grep -qxF "  /tmp/morvex-config-of-nobody/morvexviewer/morvexviewer.ini" <<<"$help" ||
        fail "an unprivileged user's settings are not in XDG_CONFIG_HOME: $help"
else
    echo "skipped: the settings place of an unprivileged user (needs root and setpriv)"
fi

# The installed program starts its browser engine (the helper process comes
# from Qt's own folder) and is quiet doing so.
"$(dirname "$0")/check_quiet_start.sh" "$prefix/bin/morvexviewer"
case $? in
    0) ;;
    77) echo "skipped: starting the installed program (no xvfb-run)" ;;
    *) fail "the installed program's start" ;;
esac

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/io.github.morvexviewer.MorvexViewer.desktop" || fail "desktop-file-validate"
else
    echo "skipped: desktop-file-validate is not installed"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "${metainfo[0]}" >"$prefix/appstream.log" 2>&1 ||
        { cat "$prefix/appstream.log"; fail "appstreamcli validate"; }
else
    echo "skipped: appstreamcli is not installed"
fi

[ $failures -eq 0 ] && echo "install: all checks passed"
exit $((failures > 0))
