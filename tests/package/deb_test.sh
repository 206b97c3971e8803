#!/usr/bin/env bash
# Makes the Debian package with scripts/package, as a user makes it, has
# lintian judge it, unpacks it into a scratch root with dpkg -x and checks
# and runs what is there.
#
#   deb_test.sh SOURCE_DIR BUILD_DIR SAMPLE VERSION
#
# scripts/package builds in SOURCE_DIR/build-package (again only what
# changed) and writes the package into a scratch folder. BUILD_DIR is the
# tree under test, whose vestrak-cli the packaged one is compared with.
set -euo pipefail
source_dir="$1" build="$2" sample="$3" version="$4"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Without these tools the package cannot be judged. Where CI is set their
# absence is a failure, not a reason to skip.
missing=()
for tool in dpkg-deb dpkg-shlibdeps dpkg-buildflags dpkg-parsechangelog file lintian \
  desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -ne 0 ]; then
  [ "${CI:-}" != true ] || fail "not installed: ${missing[*]} (scripts/install-deps installs them)"
  echo "SKIP: not installed: ${missing[*]} (scripts/install-deps installs them)"
  exit 77
fi

"$source_dir/scripts/package" "$work/out" >"$work/package.log" 2>&1 ||
  { tail -n 40 "$work/package.log" >&2; fail "scripts/package did not make the package"; }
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
for package in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libstdc\\+\\+6 qt6-qpa-plugins; do
  grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
grep -Eq '(^|, )libtag1v5' <<<"$depends" || fail "Depends lacks libtag1v5 (the tag reader's): $depends"

# lintian: no error and no warning. What remains is overridden in the
# package's own overrides file, each with its reason, and an override that
# nothing matches any more fails too, so the file cannot go stale.
lintian_status=0
lintian --display-info --show-overrides --fail-on error,warning --tag-display-limit 0 "$deb" \
  >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$lintian_status" -eq 0 ] || fail "lintian finds errors or warnings in the package"
if grep -q 'unused-override' "$work/lintian.log"; then
  fail "data/debian/lintian-overrides overrides what lintian no longer finds"
fi

root="$work/root"
dpkg -x "$deb" "$root"

# Everything goes under /usr, and nothing is missing.
outside="$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)"
[ -z "$outside" ] || fail "files outside /usr: $outside"
completions="$(pkg-config --variable=completionsdir bash-completion 2>/dev/null ||
  echo /usr/share/bash-completion/completions)"
expected=(usr/bin/vestrak-cli usr/share/man/man1/vestrak-cli.1.gz
  usr/bin/vestrak usr/share/applications/vestrak.desktop
  usr/share/metainfo/org.example.vestrak.metainfo.xml usr/share/man/man1/vestrak.1.gz
  usr/share/icons/hicolor/scalable/apps/vestrak.svg
  usr/share/doc/vestrak/copyright usr/share/doc/vestrak/changelog.gz
  usr/share/lintian/overrides/vestrak
  "${completions#/}/vestrak-cli" usr/share/zsh/vendor-completions/_vestrak-cli)
for size in 16 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/vestrak.png")
done
[ -n "$(find "$root/usr/lib" -path '*/vestrak/modules/libvestrak-taglib.so' 2>/dev/null)" ] ||
  fail "the package lacks the tag reader module libvestrak-taglib.so"
for path in "${expected[@]}"; do
  [ -f "$root/$path" ] || fail "the package lacks /$path"
done

# What a desktop reads, as the package installs it.
desktop-file-validate "$root/usr/share/applications/vestrak.desktop" ||
  fail "desktop-file-validate vestrak.desktop"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/org.example.vestrak.metainfo.xml" ||
  fail "appstreamcli validate org.example.vestrak.metainfo.xml"

# The completion loads in a plain bash and registers itself for vestrak-cli.
registered="$(bash -c 'source "$1" && complete -p vestrak-cli' - "$root${completions}/vestrak-cli")" ||
  fail "the bash completion does not load"
[ "$registered" = "complete -F _vestrak_cli vestrak-cli" ] ||
  fail "the bash completion registers: $registered"

# The releases in the changelog and in the metainfo are the dated versions
# of NEWS.md, newest first; the newest is the package's version.
news_versions="$(sed -nE 's/^## ([0-9.]+) \([0-9]{4}-[0-9]{2}-[0-9]{2}\)$/\1/p' "$source_dir/NEWS.md")"
zcat "$root/usr/share/doc/vestrak/changelog.gz" >"$work/changelog"
changelog_versions="$(dpkg-parsechangelog -l "$work/changelog" --all -S Version)" ||
  fail "dpkg-parsechangelog cannot read the changelog"
metainfo_versions="$(grep -Eo '<release version="[^"]+"' \
  "$root/usr/share/metainfo/org.example.vestrak.metainfo.xml" | cut -d'"' -f2)"
[ -n "$news_versions" ] || fail "NEWS.md has no dated version"
[ "$changelog_versions" = "$news_versions" ] ||
  fail "the changelog has $(echo $changelog_versions), NEWS.md $(echo $news_versions)"
[ "$metainfo_versions" = "$news_versions" ] ||
  fail "the metainfo has $(echo $metainfo_versions), NEWS.md $(echo $news_versions)"
[ "$(head -n 1 <<<"$news_versions")" = "$version" ] ||
  fail "version $version is not the newest dated one of NEWS.md"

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

# The tag reader module is found beside the unpacked programs: an ID3v2 tag's
# title comes through.
{ printf 'ID3\003\000\000\000\000\000\020TIT2\000\000\000\006\000\000\003Title'; cat sample.mp3; } >tagged.mp3
"$cli" info --json tagged.mp3 >tagged.json 2>&1 || { cat tagged.json >&2; fail "vestrak-cli info of a tagged file"; }
grep -q '"title": "Title"' tagged.json || fail "the ID3v2 title did not come through: $(cat tagged.json)"

# No display is needed to ask the window program for its version.
out="$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/vestrak" --version)"
[ "$out" = "vestrak $version" ] || fail "vestrak --version: $out"
echo "package_deb: $(basename "$deb") made by scripts/package, lintian-clean, unpacked and run"
