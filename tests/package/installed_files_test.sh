#!/usr/bin/env bash
# Installs a build tree into a scratch prefix and checks what a desktop reads
# there: the desktop entry and the metainfo against their validators, and
# the man pages against groff and against the programs' own --help.
#
#   installed_files_test.sh BUILD_DIR GUI_BUILT(0|1) SOURCE_DIR
set -euo pipefail
build="$1" gui="$2" source_dir="$3"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
skipped=()

cmake --install "$build" --prefix "$work/usr" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install"; }
share="$work/usr/share"

if [ "$gui" = 1 ]; then
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$share/applications/vestrak.desktop" ||
      fail "desktop-file-validate vestrak.desktop"
    for type in audio/mpeg audio/x-mp3 audio/x-mp2 audio/x-wav; do
      grep -Eq "^MimeType=(.*;)?$type;" "$share/applications/vestrak.desktop" ||
        fail "vestrak.desktop does not name $type"
    done
  else
    skipped+=(desktop-file-validate)
  fi
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --pedantic "$share/metainfo/org.example.vestrak.metainfo.xml" ||
      fail "appstreamcli validate org.example.vestrak.metainfo.xml"
  else
    skipped+=(appstreamcli)
  fi
  # Each screenshot the metainfo shows is one in the repository, under its name.
  screenshots="$(grep -Eo '<image>[^<]+</image>' "$share/metainfo/org.example.vestrak.metainfo.xml" |
    sed -E 's|<image>(.*)</image>|\1|')"
  [ -n "$screenshots" ] || fail "the metainfo shows no screenshot"
  for url in $screenshots; do
    [[ $url == https://*/docs/screenshots/*.png ]] || fail "screenshot URL $url"
    [ -f "$source_dir/docs/screenshots/${url##*/}" ] || fail "no docs/screenshots/${url##*/} for $url"
  done
fi

# The man pages render without a warning, and name exactly the long options
# that the programs' --help texts name.
long_options() { grep -Eo -- '--[a-z][a-z-]*' | sort -u; }
check_man_page() {  # check_man_page NAME HELP_TEXT
  local page="$share/man/man1/$1.1.gz"
  [ -f "$page" ] || fail "no $1.1.gz"
  if command -v groff >/dev/null; then
    zcat "$page" | LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 2>"$work/groff.log" || true
    [ ! -s "$work/groff.log" ] || { cat "$work/groff.log" >&2; fail "groff warns about $1.1"; }
  else
    skipped+=(groff)
  fi
  diff -u <(long_options <<<"$2") <(zcat "$page" | sed 's/\\-/-/g' | long_options) >&2 ||
    fail "$1.1 and $1 --help name different options (- help, + man page)"
}

bin="$work/usr/bin"
cli_help="$("$bin/vestrak-cli" --help; "$bin/vestrak-cli" info --help; "$bin/vestrak-cli" trim --help)"
check_man_page vestrak-cli "$cli_help"
if [ "$gui" = 1 ]; then
  check_man_page vestrak "$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin/vestrak" --help)"
fi

if [ ${#skipped[@]} -ne 0 ]; then
  echo "SKIP: not installed: ${skipped[*]} (scripts/install-deps installs them)"
  exit 77
fi
echo "package_installed_files: the installed files pass"
