#!/usr/bin/env bash
# The two Debian packages, built by CPack from the built tree: their file
# lists, their computed dependencies (no Qt Widgets for glyphora-cli), the
# version block surviving the strip, the desktop entry, the AppStream
# metadata and the manual pages validated, lintian without errors. On CI
# (CI=true, as root, a throwaway machine) the packages are also installed
# with apt-get and the installed programs run, then removed again.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

make_work_dir
work=$WORK
# cpack on the built tree, as "cmake --build build --target package" does
# after its build step: the suite runs other tests at the same time, which a
# build step rewriting bin/ would disturb.
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
version=$(sed -n '1s/^glyphora (\([^)]*\)).*/\1/p' "$SOURCE_DIR/packaging/debian/changelog")
arch=$(dpkg --print-architecture)
cli_deb=$work/packages/glyphora-cli_${version}_${arch}.deb
gui_deb=$work/packages/glyphora_${version}_${arch}.deb
[[ -f $cli_deb && -f $gui_deb ]] || fail "packages missing: $(ls "$work/packages")"

# File lists: exactly these files and links, nothing else.
files_of() { dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$' | sed 's|^\./||' | sort; }
expect_files() {
  local got
  got=$(files_of "$1")
  diff <(sort <<<"$2") <(echo "$got") >"$work/files.diff" || fail "files of $(basename "$1") (- expected, + found):
$(cat "$work/files.diff")"
}
expect_files "$cli_deb" "usr/bin/glyphora-cli
usr/bin/glyphora-slurm
usr/lib/glyphora/glyphora-cli
usr/lib/glyphora/vtracer/vtracer
usr/lib/glyphora/Languages
$(cd "$SOURCE_DIR/Languages" && ls | sed 's|^|usr/share/glyphora/Languages/|')
usr/share/bash-completion/completions/glyphora-cli
usr/share/man/man1/glyphora-cli.1.gz
usr/share/doc/glyphora-cli/copyright
usr/share/doc/glyphora-cli/changelog.Debian.gz"
icons=""
for size in 16 24 32 48 64 128 256; do icons+="usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png"$'\n'; done
expect_files "$gui_deb" "usr/bin/glyphora
usr/lib/glyphora/glyphora
usr/lib/glyphora/license.txt
usr/lib/glyphora/doc
usr/share/glyphora/doc/README.md
$(cd "$SOURCE_DIR/docs" && ls -- *.md | sed 's|^|usr/share/glyphora/doc/docs/|')
usr/share/applications/$APP_ID.desktop
usr/share/metainfo/$APP_ID.metainfo.xml
${icons}usr/share/icons/hicolor/scalable/apps/$APP_ID.svg
usr/share/man/man1/glyphora.1.gz
usr/share/doc/glyphora/copyright
usr/share/doc/glyphora/changelog.Debian.gz"
grep -q 'usr/bin/glyphora-cli -> ../lib/glyphora/glyphora-cli$' <<<"$(dpkg-deb -c "$cli_deb")" || fail "bin/glyphora-cli link"
grep -q 'usr/bin/glyphora -> ../lib/glyphora/glyphora$' <<<"$(dpkg-deb -c "$gui_deb")" || fail "bin/glyphora link"

# Dependencies, computed by dpkg-shlibdeps.
cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
gui_depends=$(dpkg-deb -f "$gui_deb" Depends)
for lib in libqt6core6 librsvg2-2 libpotrace0 libc6 libavif15 libtiff6 libimagequant0; do
  grep -q "\b$lib\b" <<<"$cli_depends" || fail "glyphora-cli does not depend on $lib: $cli_depends"
done
if grep -Eq 'libqt6widgets|libqt6gui|libx11|libxcb' <<<"$cli_depends"; then
  fail "glyphora-cli needs a display library: $cli_depends"
fi
# The tracer's own code does its clustering and resizing: nothing pulls OpenCV (and with it
# GLX, X11, LAPACK and TBB) into every tracing's start.
if grep -q 'libopencv' <<<"$cli_depends"; then
  fail "glyphora-cli depends on OpenCV: $cli_depends"
fi
grep -q "glyphora-cli (= $version)" <<<"$gui_depends" || fail "glyphora does not depend on glyphora-cli: $gui_depends"
grep -q '\blibqt6widgets6\b' <<<"$gui_depends" || fail "glyphora does not depend on Qt Widgets: $gui_depends"
expect_eq "$(dpkg-deb -f "$gui_deb" Section)" graphics "section"

# The package contents, unpacked: stripped binaries that still carry their
# version block, and valid desktop entry, metadata and manual pages.
mkdir "$work/root"
dpkg-deb -x "$cli_deb" "$work/root"
dpkg-deb -x "$gui_deb" "$work/root"
for program in glyphora glyphora-cli vtracer/vtracer; do
  elf=$work/root/usr/lib/glyphora/$program
  ! readelf -S "$elf" | grep -q '\.symtab' || fail "$program is not stripped"
done
for program in glyphora glyphora-cli; do
  readelf -S "$work/root/usr/lib/glyphora/$program" | grep -q '\.vsversioninfo' || fail "$program lost its version block"
done
expect_eq "$("$work/root/usr/bin/glyphora-cli" --version)" "$(expected_version)" "packaged glyphora-cli --version"
desktop-file-validate "$work/root/usr/share/applications/$APP_ID.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/$APP_ID.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  fail "metainfo: $(cat "$work/appstream.log")"
for page in glyphora glyphora-cli; do
  warnings=$(zcat "$work/root/usr/share/man/man1/$page.1.gz" | groff -man -z -ww 2>&1)
  [[ -z $warnings ]] || fail "$page(1): $warnings"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "$page(1): $warnings"
done

# lintian: no errors. Its warnings and notes are printed for the log.
lintian --fail-on error "$cli_deb" "$gui_deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$work/lintian.log")"
cat "$work/lintian.log"

# Installing into the system: only on a throwaway CI machine.
if [[ ${CI:-} != true || $(id -u) != 0 ]]; then
  echo "packages checked; installing them into the system is left to CI (CI=true, as root)"
  exit 0
fi
remove_packages() { apt-get purge -y -q glyphora glyphora-cli >/dev/null 2>&1 || true; }
trap 'remove_packages; rm -rf "$work"' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$cli_deb" "$gui_deb" \
  >"$work/apt.log" 2>&1 || fail "apt-get install: $(cat "$work/apt.log")"
[[ $(command -v glyphora-cli) == /usr/bin/glyphora-cli ]] || fail "glyphora-cli is not on the PATH"
check_cli_converts /usr/bin/glyphora-cli "$work"
check_window_as_user /usr/bin/glyphora /usr/lib/glyphora "$work"
man -w glyphora-cli >/dev/null || fail "man cannot find glyphora-cli(1)"
# The file manager's "Open with" offers Glyphora for drawings and pictures.
for type in image/svg+xml image/png image/webp; do
  grep -q "^$type=.*$APP_ID.desktop" /usr/share/applications/mimeinfo.cache || fail "no Open with for $type"
done
echo "packages built, checked, installed and run"
