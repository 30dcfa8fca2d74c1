#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs from Debian's archive whatever the build, the program and the tests need and this
# machine lacks. Safe to run again: it installs nothing that is already there.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    libwxgtk3.2-dev libgtk-3-dev
    libjpeg62-turbo-dev libpng-dev zlib1g-dev libtiff-dev libopenjp2-7-dev liblcms2-dev
    libwebp-dev libjxl-dev libgif-dev libimagequant-dev libpango1.0-dev libcairo2-dev
    libheif-dev libheif1 libde265-0 libdav1d6 libaom3
    libraw-dev libraw20
    libgtest-dev
    xvfb xauth fonts-dejavu-core
    help2man dpkg-dev
)
# The desktop's opener and a viewer for the help file.
if [[ "${1:-}" != "--tests" ]]; then
    packages+=(xdg-utils xchm)
fi
# Extra tools for the tests: a second decoder to prove that our files open elsewhere, the
# pictures, X input and screenshots of the end-to-end run, a window manager for its first part,
# setpriv (util-linux, present on every Debian system) to run the command line as another user
# than root, script (bsdutils, present on every Debian system too) to give it a terminal, the validators of the desktop entry and the software-centre description, GNU
# parallel for the README's recipe for several machines, the AVIF and JPEG XL decoders that
# check our files of those formats (ImageMagick does not read JPEG XL, nor AVIF's alpha), the
# colour engine's own converter (tificc) to check our colour conversions against, exiftool to
# read our metadata back, dcraw to
# develop the test raw files a second way, clang-format for the formatting check (over git's file list), and
# WebP's own tools (cwebp, webpmux) for the scripts that remake the test files, and the
# accessibility bus with its Python client (a session bus, at-spi2-core, Atspi through
# GObject introspection) to read the window as a screen reader does.
if [[ "${1:-}" == "--tests" ]]; then
    packages+=(python3 python3-pil imagemagick xdotool x11-utils file util-linux bsdutils openbox
               desktop-file-utils appstream parallel libavif-bin libjxl-tools liblcms2-utils
               libimage-exiftool-perl dcraw clang-format git webp
               dbus-daemon dbus-bin at-spi2-core python3-gi gir1.2-atspi-2.0)
fi

# The peers the benchmarks set our figures against (bench/README.md): run as programs, never
# linked, so their licences do not bear on ours.
if [[ "${1:-}" == "--bench" ]]; then
    packages+=(python3-pil libjpeg-turbo-progs libvips-tools netpbm imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends "${missing[@]}"
