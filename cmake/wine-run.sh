#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's own prefix, headless and
# quiet, under a Russian UTF-8 locale so that Wine's OEM code page is 866.
# Used as CMake's cross-compiling emulator and by the demo.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${GO_BUILD_DIR:-$here}
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Set for the Wine process only: bash itself would complain that it cannot
# load a locale from LOCPATH.
exec env LOCPATH="$build/locale" LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 wine "$@"
