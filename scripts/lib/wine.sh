# Shared by scripts/test, scripts/run and scripts/bench: the Wine prefix of a
# build folder and a display for programs that open windows.

wine_env() { # build-dir [xp]
  if [ "${2:-}" = xp ]; then
    # 32-bit Windows XP: a prefix with no 64-bit side at all.
    export WINEPREFIX="$1/wineprefix-xp" WINEARCH=win32 RONDEX_WINEPREFIX="$1/wineprefix-xp"
  else
    export WINEPREFIX="$1/wineprefix"
    unset WINEARCH RONDEX_WINEPREFIX
  fi
  export WINEDEBUG=-all
  # wininet as Windows takes a library that is not one of its known DLLs: a
  # wininet.dll found first by the search (beside the exe, in the current
  # folder) is loaded instead of Wine's own. Only a test plants one.
  export WINEDLLOVERRIDES="mscoree,mshtml=;wininet=n,b"
  export LC_ALL=el_GR.UTF-8
}

# Creates the prefix once, quietly, and starts Wine's services outside any
# pipe that a caller (CTest) waits on. With "xp", the prefix is 32-bit
# Windows XP (the oldest Windows a store runs) beside the build's own. A new
# prefix is made once per kind and copied for every other build folder
# (build/wineprefix-template, build/wineprefix-template-xp): a copy takes a
# second, a new one many.
wine_prefix() { # build-dir [xp]
  wine_env "$1" "${2:-}"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    local template
    template="$(dirname "$1")/wineprefix-template${2:+-$2}"
    if [ ! -f "$template/system.reg" ]; then
      echo "wine: creating prefix $template"
      rm -rf "$template"
      WINEPREFIX=$template wine_new_prefix "${2:-}"
    fi
    echo "wine: prefix $WINEPREFIX, a copy of $template"
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    cp -a "$template" "$WINEPREFIX"
  fi
  # A server already running for this prefix (an earlier command's) serves as well.
  wineserver -p 2>/dev/null || true
  wine wineboot >/dev/null 2>&1 </dev/null || true
  wine_ports_to_files
}

# A new prefix where WINEPREFIX says, its server ended when it returns.
wine_new_prefix() { # [xp]
  wine wineboot --init >/dev/null 2>&1 || true
  if [ "${1:-}" = xp ]; then
    wine reg add 'HKCU\Software\Wine' /v Version /d winxp /f >/dev/null 2>&1 || true
  fi
  # One virtual desktop holds every window: title bars without a window
  # manager, and no waiting on the X server when a window goes.
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1 || true
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1 || true
  wineserver -w
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
    cp -f /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
}

# The serial and printer ports lead to plain files of the prefix: nothing a
# program here sends to COM1 or LPT1 reaches the machine's own ports, and a
# test can read what would have reached a device. Wine's mount manager maps
# the ports it finds at its start (after wineboot) and keeps the mapping of
# HKLM\Software\Wine\Ports, so both are set.
wine_ports_to_files() {
  local files="$WINEPREFIX/device-files" d
  mkdir -p "$files"
  for d in com1 com2 com3 com4 com5 com6 com7 com8 com9 lpt1 lpt2 lpt3 lpt4 lpt5 lpt6 lpt7 lpt8 lpt9; do
    # Named so that the file's own name is not a device name again.
    touch "$files/port-$d"
    if [ "$(readlink "$WINEPREFIX/dosdevices/$d" 2>/dev/null)" != "$files/port-$d" ]; then
      wine reg add 'HKLM\Software\Wine\Ports' /v "${d^^}" /d "$files/port-$d" /f >/dev/null 2>&1 || true
      ln -sfn "$files/port-$d" "$WINEPREFIX/dosdevices/$d"
    fi
  done
}

wine_stop() {
  wineserver -k 2>/dev/null || true
}

# Gives programs a display: the caller's own, or a private Xvfb.
xvfb_pid=
ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local n
  for n in $(seq 90 120); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 1 50); do
      xdpyinfo >/dev/null 2>&1 && return 0
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
  done
  echo "No display could be started (Xvfb)." >&2
  return 1
}

stop_display() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
