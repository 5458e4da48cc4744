#!/usr/bin/env bash
# check_engine_module.sh PROGRAM MODULE: the program is not linked with the
# browser engine's libraries (no Qt WebEngine, Qt Quick or QML among what the
# dynamic loader maps before main()), nor with Qt Print Support or Qt SVG
# (printing comes with the module, the pictures are PNG files), nor with
# chmlib (which runs in a helper process only); the engine's module is, and
# exports its two entry points; the program, given a module that is not
# there, ends with
# exit code 1 and says why on stderr. Exits 77 when readelf is missing.
set -uo pipefail
program=$1 module=$2
command -v readelf >/dev/null || { echo "skipped: readelf is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

engine_libraries=$(needed "$program" | grep -E '^libQt6(WebEngine|Quick|Qml)')
[ -z "$engine_libraries" ] || fail "the program needs the engine's libraries:" $engine_libraries
late_libraries=$(needed "$program" | grep -E '^libQt6(PrintSupport|Svg)')
[ -z "$late_libraries" ] || fail "the program needs libraries of after its first paint:" $late_libraries
! needed "$program" | grep -q '^libchm' || fail "the program needs chmlib, which only its helper process may run"
needed "$program" | grep -qx 'libQt6Widgets.so.6' || fail "the program does not need libQt6Widgets: is it the program?"
needed "$module" | grep -qx 'libQt6WebEngineCore.so.6' || fail "the module does not need libQt6WebEngineCore"
needed "$module" | grep -qx 'libQt6PrintSupport.so.6' || fail "the module does not need libQt6PrintSupport"
exported=$(readelf --dyn-syms -W "$module" | awk '$7 != "UND" && $5 == "GLOBAL" {print $8}')
for entry in morvex_create_browser_engine morvex_print_functions; do
    grep -qx "$entry" <<<"$exported" || fail "the module does not export $entry"
done

# A copy of the program, so that its settings go to the copy's folder.
cp "$program" "$work/morvexviewer"
env -u QT_LOGGING_RULES QT_QPA_PLATFORM=offscreen MORVEX_ENGINE_MODULE="$work/none/libmorvex_engine.so" \
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" \
    XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work" \
    timeout 60 "$work/morvexviewer" >"$work/out" 2>"$work/err"
code=$?
[ $code -eq 1 ] || fail "without its module the program ended with exit code $code"
grep -qxF "MorvexViewer: ブラウザーを起動できません: $work/none/libmorvex_engine.so が見つかりません." "$work/err" ||
    fail "without its module the program printed: $(cat "$work/err")"

[ $failures -eq 0 ] && echo "engine module: all checks passed"
exit $((failures > 0))
