#!/usr/bin/env bash
# Builds the Debian package of a build tree with CPack, unpacks it into a
# scratch root with dpkg -x and runs the programs from there.
#
#   deb_test.sh BUILD_DIR SAMPLE VERSION GUI_BUILT(0|1)
set -euo pipefail
build="$1" sample="$2" version="$3" gui="$4"

for tool in dpkg-deb dpkg-shlibdeps file; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (scripts/install-deps installs it)"
    exit 77
  fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack did not make the package"; }
arch="$(dpkg --print-architecture)"
deb="$work/out/vestrak_${version}_${arch}.deb"
[ -f "$deb" ] || { ls "$work/out" >&2; fail "no $(basename "$deb")"; }

# The control fields: the name, the version of project(VERSION), and the
# libraries the programs link, found by dpkg-shlibdeps.
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends >"$work/control"
cat "$work/control"
depends="$(dpkg-deb --field "$deb" Depends)"
[ "$(dpkg-deb --field "$deb" Package)" = vestrak ] || fail "package name"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "package version"
grep -Eq '(^|, )libc6 \(>= ' <<<"$depends" || fail "Depends lacks libc6: $depends"
if [ "$gui" = 1 ]; then
  for package in libqt6core6 libqt6gui6 libqt6widgets6 libstdc\\+\\+6 qt6-qpa-plugins; do
    grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
  done
fi

root="$work/root"
dpkg -x "$deb" "$root"

# Everything goes under /usr, and nothing is missing.
outside="$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)"
[ -z "$outside" ] || fail "files outside /usr: $outside"
expected=(usr/bin/vestrak-cli usr/share/man/man1/vestrak-cli.1.gz)
if [ "$gui" = 1 ]; then
  expected+=(usr/bin/vestrak usr/share/applications/vestrak.desktop
    usr/share/metainfo/org.example.vestrak.metainfo.xml usr/share/man/man1/vestrak.1.gz
    usr/share/icons/hicolor/scalable/apps/vestrak.svg)
  for size in 16 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/vestrak.png")
  done
fi
for path in "${expected[@]}"; do
  [ -f "$root/$path" ] || fail "the package lacks /$path"
done

# The programs find every library they need on the system: no private ones.
for program in "$root"/usr/bin/*; do
  if ldd "$program" | grep -q 'not found'; then
    ldd "$program" >&2
    fail "$(basename "$program") needs a library that is not there"
  fi
done

cli="$root/usr/bin/vestrak-cli"
[ "$("$cli" --version)" = "vestrak-cli $version" ] || fail "vestrak-cli --version: $("$cli" --version)"

# The packaged program analyses as the one in the build tree does.
cd "$work"
cp "$sample" sample.mp3
status=0
"$cli" info sample.mp3 >packaged.txt 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat packaged.txt >&2; fail "vestrak-cli info exited with $status"; }
"$build/vestrak-cli" info sample.mp3 >built.txt 2>&1
diff -u built.txt packaged.txt >&2 || fail "the packaged vestrak-cli info differs from the built one"
grep -q '^Type: *MPEG 1 layer III' packaged.txt || fail "vestrak-cli info: $(cat packaged.txt)"

if [ "$gui" = 1 ]; then
  # No display is needed to ask the window program for its version.
  out="$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/vestrak" --version)"
  [ "$out" = "vestrak $version" ] || fail "vestrak --version: $out"
fi
echo "package_deb: $(basename "$deb") unpacked and run"
