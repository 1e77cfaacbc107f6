#!/usr/bin/env bash
# Installs every Debian package Glyphora needs to build, run, test and benchmark.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # GUI toolkit (Widgets, Network, Test, Concurrent, offscreen + xcb plugins) and SVG icons
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  libgl-dev libxkbcommon-dev
  # Qt's own texts (file dialog, standard buttons) in the user's language
  qt6-translations-l10n
  # rendering and encoders
  librsvg2-dev libgdk-pixbuf-2.0-dev libcairo2-dev libspng-dev libpng-dev zlib1g-dev libwebp-dev
  libturbojpeg0-dev libjpeg62-turbo-dev libdeflate-dev libtiff-dev libgif-dev
  libavif-dev libimagequant-dev
  # network, locale
  libcurl4-openssl-dev libicu-dev libssl-dev ca-certificates libcpp-httplib-dev
  # tracer
  libpotrace-dev
  # tests; clang with its sanitizer and libFuzzer runtimes (libclang-rt-dev: compiler-rt of the
  # default clang, only recommended by it) and llvm-symbolizer (llvm) for readable sanitizer
  # stacks (scripts/sanitize-tests.sh, scripts/fuzz.sh)
  libgtest-dev libgmock-dev googletest clang libclang-rt-dev llvm
  # the naming rule (scripts/check-names.sh runs clang-tidy-14)
  clang-tidy
  # independent checkers and headless display used by tests and screenshots
  xvfb xauth x11-utils xdotool imagemagick qpdf poppler-utils librsvg2-bin
  libavif-bin libtiff-tools
  util-linux openssl fonts-dejavu-core desktop-file-utils
  # the accessibility test (tests/a11y): its own session bus and accessibility bus, and the
  # screen reader's view of the window through pyatspi (Debian's python3)
  dbus at-spi2-core python3-pyatspi
  # packages and what checks them: shlibdeps, lintian, AppStream, manual pages, completion
  dpkg-dev lintian appstream groff-base man-db bash-completion python3
  # tracer benchmark (bench/trace.sh; it also needs node and npm)
  potrace python3-numpy
  # rasterize benchmark (bench/raster.sh): timing and arithmetic
  time bc
  # the Slurm front's test: a one-node cluster, and real icons to convert
  slurm-wlm slurmctld slurmd munge papirus-icon-theme
  # the suite under load (scripts/stress-tests.sh)
  stress-ng
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
