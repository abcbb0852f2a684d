# Shared by the scripts in this folder: building the tree, a Wine prefix
# for the build tree with its wineserver, and a virtual display.
# shellcheck shell=bash

# A failing command ends the script (set -e in every script); it says which
# command failed and where, so that no script ends without a word. -E: also
# inside functions and sourced steps.
set -E
# Only the script itself reports: a program started in the background in a
# subshell ends with whatever status it likes, and a command substitution's
# failure is reported by the command that used it.
tarnix_failed() {  # STATUS COMMAND FILE LINE
  [ "$BASHPID" = "$$" ] || return 0
  echo "${0##*/}: failed with status $1: $2 (${3##*/}, line $4)" >&2
}
trap 'tarnix_failed $? "$BASH_COMMAND" "${BASH_SOURCE[0]:-$0}" "$LINENO"' ERR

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
  # The 64-bit sub-build's own Ninja (build/x64) takes its job count from
  # here.
  export CMAKE_BUILD_PARALLEL_LEVEL=$TARNIX_JOBS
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

# Wine's 32-bit processes run on a 32-bit glibc, whose malloc hands every
# block above 512 KB to a mapping of its own and unmaps it when freed (the
# threshold that adapts to the program's blocks stops at 512 KB on 32-bit
# systems). GStreamer's video decoder copies each decoded picture into such
# a block, 555,264 bytes for 720x480, so every frame that Wine's DirectShow
# decodes costs a fresh mapping, its page faults and an unmapping that
# interrupts every processor the process runs on: measured with perf on an
# MPEG-1 read, a third of the decoding thread's time. With the threshold at
# 4 MB (above a 1920x1088 picture) the blocks are reused: the reader's MPEG-1
# rate rose from 870-990 to 1350-1580 frames/s in the same runs. The trim
# threshold goes to twice that, as glibc itself sets it when the threshold
# adapts: with a fixed mmap threshold and the default trim threshold, the
# heap's top is given back and taken again for every large block (ffmpeg
# with -threads 1 fell from 1350 to 690 frames/s that way). The setting is
# glibc's, for every program started from here (the benchmarks run their
# peers without it); a Windows machine has nothing like it.
# The threshold holds only in glibc's main arena: a thread that malloc puts
# on an arena of its own gets heaps of at most 1 MB on a 32-bit system, and
# every larger block there is a mapping of its own whatever the threshold.
# GStreamer's decoding threads allocate there: a 1920x1080 picture (3 MB)
# cost an mmap and a munmap each frame (measured with strace), and the
# kernel's page faults and unmapping took two thirds of the decoder's output
# thread (perf). With one arena (arena_max=1) every block comes from the
# main heap: the reader's 1080p H.264 rate rose from 230-260 to 400-450
# frames/s in the same runs.
# `scripts/bench dsreader` also prints the reader without it.
tarnix_malloc_settings() {
  case ${GLIBC_TUNABLES:-} in
    *glibc.malloc.mmap_threshold=*) ;;
    *) export GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.mmap_threshold=4194304:glibc.malloc.trim_threshold=8388608:glibc.malloc.arena_max=1" ;;
  esac
}

# tarnix_without_malloc_settings COMMAND...: runs COMMAND as it runs outside
# the scripts, without the setting above (the benchmarks' peers).
tarnix_without_malloc_settings() {
  env -u GLIBC_TUNABLES "$@"
}

# Creates the build tree's 32-bit prefix when missing. Debian's Wine does
# not load the fonts of fonts-wine from its data directory (measured: MS Sans
# Serif, Tahoma and Marlett were missing, and texts came out wider and
# clipped), so they are copied into the prefix's own Fonts folder.
tarnix_prepare_prefix() {
  export WINEPREFIX="$BUILD_DIR/wineprefix" WINEARCH=win32 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  tarnix_malloc_settings
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w
  fi
  tarnix_copy_wine_fonts "$WINEPREFIX"
  # The converter's windows use Times New Roman, which Wine does not have,
  # and show Japanese messages ("ファイル %s は開けません"), which no Latin
  # font holds. Windows falls back to a Japanese font by itself; Wine needs
  # to be told: Times New Roman is Tinos (its metric twin), and both link to
  # VL Gothic for the glyphs they lack (else the Japanese texts show as
  # boxes). Wine finds VL Gothic under the name of Debian's alternatives
  # link, fonts-japanese-gothic.ttf, and looks the link up under the
  # stand-in's full name, "Tinos Regular" (measured: a link under "Tinos"
  # alone left the boxes).
  # Liberation Serif, the twin tried first, lost the last glyph of short
  # texts at 12 pixels: the job list's header showed "Outpu" and the edit
  # dialog's group box "Optior" (the glyph reaches past the width Wine
  # measures for the text, and Wine clips there). Tinos shows them whole;
  # so does DejaVu Serif, which is wider and pushes longer texts out of
  # their controls. Font smoothing settings made no difference.
  if ! grep -q '^"Times New Roman"="Tinos"' "$WINEPREFIX/user.reg" 2>/dev/null ||
     ! grep -q '^"Tinos Regular"=.*VL Gothic' "$WINEPREFIX/system.reg" 2>/dev/null; then
    tarnix_with_setup_server tarnix_write_font_settings
  fi
}

tarnix_copy_wine_fonts() {  # PREFIX
  local fonts="$1/drive_c/windows/Fonts"
  if [ -d /usr/share/wine/fonts ] && [ ! -f "$fonts/ms_sans_serif.ttf" ]; then
    mkdir -p "$fonts"
    cp -n /usr/share/wine/fonts/* "$fonts/" 2>/dev/null || true
  fi
}

tarnix_write_font_settings() {
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Times New Roman' /t REG_SZ /d 'Tinos' /f \
    </dev/null >/dev/null
  local face
  for face in 'Times New Roman' 'Tinos' 'Tinos Regular'; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
      /t REG_MULTI_SZ /d 'fonts-japanese-gothic.ttf,VL Gothic\0VL-Gothic-Regular.ttf,VL Gothic' /f \
      </dev/null >/dev/null
  done
}

# tarnix_with_setup_server COMMAND...: runs a step that writes the prefix's
# registry. When no other program has the prefix's wineserver, the step gets
# a server of its own that ends three seconds after it, and the script waits
# for that end: the registry files are then written (so the step is not
# repeated next time), and no short-lived server is left that a later
# `wineserver -p` would take for another program's. When another program
# has the server, the step shares it and nothing waits (waiting would last
# until that program ends).
tarnix_with_setup_server() {
  local status=0
  wineserver -p3 || status=$?
  case $status in
    0|2) ;;
    *) echo "${0##*/}: cannot start a wineserver for $WINEPREFIX (wineserver -p3: status $status)" >&2
       return 1 ;;
  esac
  "$@"
  if [ "$status" = 0 ]; then
    wineserver -w
  fi
}

# The build tree's own 32-bit prefix with a persistent wineserver. Wine's
# service processes inherit the standard streams of the first Wine process,
# so they are started here with all three on /dev/null; otherwise whoever
# reads the first program's output (ctest) waits for them forever.
#
# `wineserver -p` exits with status 2 when the prefix's server is up already
# (measured: a program started by scripts/run, or a test run, in the same
# build tree). That server is then shared, and left running at the end: it
# serves the other program, which must not be killed with it.
TARNIX_OWN_WINESERVER=0
tarnix_start_wine() {
  tarnix_prepare_prefix
  local status=0
  wineserver -p || status=$?
  case $status in
    0) TARNIX_OWN_WINESERVER=1 ;;
    2) echo "${0##*/}: the Wine prefix $WINEPREFIX is in use by another program; sharing its wineserver" >&2 ;;
    *) echo "${0##*/}: cannot start a wineserver for $WINEPREFIX (wineserver -p: status $status)" >&2
       return 1 ;;
  esac
  wine wineboot </dev/null >/dev/null 2>&1 || true
}

# The build tree's 64-bit (WoW64) prefix, where the 64-bit sub-build's tests
# run (build/x64/wine64-exec, from scripts/wine64-exec.in), made and served
# as the 32-bit one is: created once (WINEARCH=win64 wineboot -i, about 26 s
# here), a persistent wineserver of its own (one per prefix), its services
# started with the three standard streams on /dev/null, the server shared
# and left running when another program holds it. Its system32 holds the
# 64-bit DLLs, syswow64 the 32-bit ones. The commands run with the 64-bit
# prefix's variables; the exported ones stay the 32-bit prefix's.
# In this prefix `wine reg` is the 32-bit reg.exe, which writes the 32-bit
# registry view unless given /reg:64.
TARNIX_WINEPREFIX64=$BUILD_DIR/wineprefix64
tarnix_in_prefix64() {  # COMMAND...
  WINEPREFIX=$TARNIX_WINEPREFIX64 WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$@"
}

tarnix_prepare_prefix64() {
  tarnix_malloc_settings
  if [ ! -f "$TARNIX_WINEPREFIX64/system.reg" ]; then
    tarnix_in_prefix64 wineboot -i </dev/null >/dev/null 2>&1 || true
    tarnix_in_prefix64 wineserver -w
  fi
  tarnix_copy_wine_fonts "$TARNIX_WINEPREFIX64"
}

TARNIX_OWN_WINESERVER64=0
tarnix_start_wine64() {
  tarnix_prepare_prefix64
  local status=0
  tarnix_in_prefix64 wineserver -p || status=$?
  case $status in
    0) TARNIX_OWN_WINESERVER64=1 ;;
    2) echo "${0##*/}: the Wine prefix $TARNIX_WINEPREFIX64 is in use by another program; sharing its wineserver" >&2 ;;
    *) echo "${0##*/}: cannot start a wineserver for $TARNIX_WINEPREFIX64 (wineserver -p: status $status)" >&2
       return 1 ;;
  esac
  tarnix_in_prefix64 wine wineboot </dev/null >/dev/null 2>&1 || true
}

# tarnix_background DIR COMMAND...: starts a program in the background in
# DIR, its streams on /dev/null; tarnix_stop ends it if it is still there
# (with a shared wineserver nothing else would).
TARNIX_STARTED=()
tarnix_background() {
  local dir=$1
  shift
  (cd "$dir" && exec "$@") </dev/null >/dev/null 2>&1 &
  TARNIX_STARTED+=("$!")
}

# tarnix_end_started: ends the programs that tarnix_background started and
# waits (at most 5 s) until they are gone.
tarnix_end_started() {
  local pid
  for pid in "${TARNIX_STARTED[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${TARNIX_STARTED[@]}"; do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  done
  TARNIX_STARTED=()
}

tarnix_stop() {
  tarnix_end_started
  if [ -n "${WINEPREFIX:-}" ] && [ "$TARNIX_OWN_WINESERVER" = 1 ]; then
    wineserver -k 2>/dev/null || true
  fi
  if [ "$TARNIX_OWN_WINESERVER64" = 1 ]; then
    tarnix_in_prefix64 wineserver -k 2>/dev/null || true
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
