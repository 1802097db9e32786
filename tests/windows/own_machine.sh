# Sourced by zip_test.sh and installer_test.sh: a Windows machine of the
# test's own, as a user has one: a fresh Wine prefix booted on a private X
# display (Xvfb), so that windows reach a screen as on a desktop (a prefix
# booted without a display never shows one). Removed when the test ends.
# Sets WINEPREFIX, DISPLAY and wineserver; needs WINE (wine64) and `fail`.
wineserver=$(dirname "$WINE")/wineserver
command -v Xvfb >/dev/null || fail "Xvfb is missing (scripts/install-deps.sh installs xvfb)"
own_prefix=$(mktemp -d /tmp/lumerith-own-wine.XXXXXX)
export WINEPREFIX=$own_prefix WINEARCH=win64 WINEDEBUG=-all
own_xvfb=
own_machine_end() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  if [ -n "$own_xvfb" ]; then kill "$own_xvfb" 2>/dev/null || true; fi
  rm -rf "$own_prefix"
}
trap own_machine_end EXIT
# A display number nobody else holds: Xvfb picks it and says which.
coproc OWN_XVFB { exec Xvfb -displayfd 1 -screen 0 1366x768x24 -nolisten tcp 2>/dev/null; }
own_xvfb=$OWN_XVFB_PID
read -r -t 30 own_display <&"${OWN_XVFB[0]}" || fail "Xvfb did not start"
export DISPLAY=:$own_display
"$wineserver" -p
"$WINE" wineboot --init >/dev/null 2>&1 || fail "Wine could not create its prefix"
# The font every Japanese Windows has and the watermark takes by default
# (as in check.sh).
ln -sf /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc "$own_prefix/drive_c/windows/Fonts/msgothic.ttc"
