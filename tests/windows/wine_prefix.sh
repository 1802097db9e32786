# Sourced by the Wine tests that may run on their own: when the caller
# (check.sh) gave no prefix, a throw-away one is made here, with its own
# server, and removed when the script ends. Sets WINE.
WINE=${WINE:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
own_wine_prefix=
if [ -z "${WINEPREFIX:-}" ]; then
  own_wine_prefix=$(mktemp -d /tmp/lumerith-wine.XXXXXX)
  export WINEPREFIX=$own_wine_prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  "$WINESERVER" -p
  "$WINE" wineboot --init >/dev/null 2>&1
fi
export WINE
wine_prefix_cleanup() {
  if [ -n "$own_wine_prefix" ]; then
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w 2>/dev/null || true
    rm -rf "$own_wine_prefix"
  fi
}
# A Linux path as the Windows programs see it (drive Z: is /).
win_path() { printf 'Z:%s' "${1//\//\\}"; }
