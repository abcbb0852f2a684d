# Shared by the scripts in this folder: building the tree, a Wine prefix
# for the build tree with its wineserver, and a virtual display.
# shellcheck shell=bash

TARNIX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${TARNIX_BUILD_DIR:-$TARNIX_ROOT/build}
# TARNIX_JOBS caps the parallel build and test jobs (default: every core).
TARNIX_JOBS=${TARNIX_JOBS:-$(nproc)}

tarnix_build() {
  "$TARNIX_ROOT/scripts/setup"
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S "$TARNIX_ROOT" -B "$BUILD_DIR" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$TARNIX_ROOT/cmake/mingw32.cmake" >/dev/null
  fi
  # TARNIX_TARGETS narrows the build to some targets (while working on one
  # component).
  local targets=()
  for t in ${TARNIX_TARGETS:-}; do targets+=(--target "$t"); done
  cmake --build "$BUILD_DIR" "${targets[@]}" -- -j"$TARNIX_JOBS" "$@"
}

# Starts Xvfb on a free display unless TARNIX_KEEP_DISPLAY is set and a
# display exists; exports DISPLAY.
tarnix_start_display() {
  if [ -n "${TARNIX_KEEP_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then
    return
  fi
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  TARNIX_XVFB_PID=$!
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done
  export DISPLAY=":$n"
}

# Creates the build tree's 32-bit prefix when missing. Debian's Wine does
# not load the fonts of fonts-wine from its data directory (measured: MS Sans
# Serif, Tahoma and Marlett were missing, and texts came out wider and
# clipped), so they are copied into the prefix's own Fonts folder.
tarnix_prepare_prefix() {
  export WINEPREFIX="$BUILD_DIR/wineprefix" WINEARCH=win32 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w
  fi
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  if [ -d /usr/share/wine/fonts ] && [ ! -f "$fonts/ms_sans_serif.ttf" ]; then
    mkdir -p "$fonts"
    cp -n /usr/share/wine/fonts/* "$fonts/" 2>/dev/null || true
  fi
  # The converter's windows use Times New Roman, which Wine does not have,
  # and show Japanese messages ("ファイル %s は開けません"), which no Latin
  # font holds. Windows falls back to a Japanese font by itself; Wine needs
  # to be told: Times New Roman is Liberation Serif (its metric twin), and
  # both link to VL Gothic for the glyphs they lack (else the Japanese texts
  # show as boxes). Wine finds VL Gothic under the name of Debian's
  # alternatives link, fonts-japanese-gothic.ttf. Written once.
  if ! grep -q 'fonts-japanese-gothic.ttf,VL Gothic' "$WINEPREFIX/system.reg" 2>/dev/null; then
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Times New Roman' /t REG_SZ \
      /d 'Liberation Serif' /f </dev/null >/dev/null 2>&1 || true
    local face
    for face in 'Times New Roman' 'Liberation Serif'; do
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
        /t REG_MULTI_SZ /d 'fonts-japanese-gothic.ttf,VL Gothic\0VL-Gothic-Regular.ttf,VL Gothic' /f \
        </dev/null >/dev/null 2>&1 || true
    done
    wineserver -w
  fi
}

# The build tree's own 32-bit prefix with a persistent wineserver. Wine's
# service processes inherit the standard streams of the first Wine process,
# so they are started here with all three on /dev/null; otherwise whoever
# reads the first program's output (ctest) waits for them forever.
tarnix_start_wine() {
  tarnix_prepare_prefix
  wineserver -p
  wine wineboot </dev/null >/dev/null 2>&1 || true
}

tarnix_stop() {
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k 2>/dev/null || true
  fi
  if [ -n "${TARNIX_XVFB_PID:-}" ]; then
    kill "$TARNIX_XVFB_PID" 2>/dev/null || true
  fi
}

# Installs the Tarnix Reader Codec into the build tree's prefix, as a user
# installs it on Windows: tarnixrc.dll in the system directory and the
# Drivers32 value vidc.trnx = tarnixrc.dll under HKLM (the name only: Wine
# cuts a full path in that value at its first space, and does not read the
# value under HKCU). HKLM\Software\Tarnix "InstallDir" names the converter's
# folder, where the codec finds the plug-ins that the converter has beside
# it. The DLL is replaced by a rename, so that a program still running with
# the old one keeps it.
tarnix_install_codec() {
  local system32="$WINEPREFIX/drive_c/windows/system32"
  local dll="$BUILD_DIR/bin/tarnixrc.dll"
  if ! cmp -s "$dll" "$system32/tarnixrc.dll"; then
    cp "$dll" "$system32/tarnixrc.dll.new"
    mv -f "$system32/tarnixrc.dll.new" "$system32/tarnixrc.dll"
  fi
  local bin_win
  bin_win="Z:$(printf '%s' "$BUILD_DIR/bin" | tr '/' '\\')"
  local escaped=${bin_win//\\/\\\\}
  if ! grep -qF '"vidc.trnx"="tarnixrc.dll"' "$WINEPREFIX/system.reg" 2>/dev/null; then
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Drivers32' /v vidc.trnx /t REG_SZ \
      /d tarnixrc.dll /f </dev/null >/dev/null 2>&1
  fi
  if ! grep -qF "\"InstallDir\"=\"$escaped\"" "$WINEPREFIX/system.reg" 2>/dev/null; then
    wine reg add 'HKLM\Software\Tarnix' /v InstallDir /t REG_SZ /d "$bin_win" /f </dev/null >/dev/null 2>&1
  fi
}
