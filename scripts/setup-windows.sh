#!/usr/bin/env bash
# Installs what the Windows cross-build and its tests under wine need
# (Debian 12, as root), and cross-builds libjpeg-turbo from Debian's own
# source package into BUILD_DIR/deps/prefix (Debian has no mingw build of
# it).  Quiet and quick when everything is already there.
#   scripts/setup-windows.sh [BUILD_DIR]        (default build-win)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build-win}"
case "$build" in /*) ;; *) build="$here/$build" ;; esac

need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup-windows: $1; run this script as root" >&2
    exit 1
  fi
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  need_root "the i386 architecture is not enabled"
  dpkg --add-architecture i386
fi
# The Linux tools (cmake, ninja, dpkg-dev for apt-get source, ...), the
# cross-compiler, wine, 32-bit OpenGL for wine's Direct3D, a PulseAudio
# server with its tools (wine has no null audio driver: the sound tests play
# into a private server's null sink and record its monitor), xdotool (the
# installer's end-to-end test types the install folder as a user would) and
# icoutils, whose wrestool lists the resources of the built programs.
LM_EXTRA_PACKAGES="g++-mingw-w64-i686-posix wine wine64 wine32:i386 libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386 pulseaudio pulseaudio-utils libpulse0:i386 xdotool icoutils" \
  "$here/scripts/setup.sh" --packages-only

deps="$build/deps"
prefix="$deps/prefix"
if [ ! -f "$prefix/lib/libjpeg.a" ] || [ ! -f "$prefix/include/jpeglib.h" ]; then
  # Source entries for the Debian repositories already configured, on the
  # same mirrors.
  if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources; then
    need_root "no deb-src entries for apt-get source"
    src_list=/etc/apt/sources.list.d/lumenmere-deb-src.sources
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$src_list"
    elif [ -f /etc/apt/sources.list ]; then
      grep -E '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' \
        >/etc/apt/sources.list.d/lumenmere-deb-src.list
    else
      echo "setup-windows: no Debian repository configured" >&2
      exit 1
    fi
    apt-get update -qq
  fi
  echo "setup-windows: cross-building libjpeg-turbo into $prefix"
  rm -rf "$deps/src" "$deps/jpeg-build"
  mkdir -p "$deps/src"
  fetch() { (cd "$deps/src" && apt-get source -qq libjpeg-turbo >/dev/null 2>&1); }
  # Entries added earlier whose index was never fetched: update once more.
  fetch || { [ "$(id -u)" -eq 0 ] && apt-get update -qq && fetch; } || {
    echo "setup-windows: apt-get source libjpeg-turbo failed" >&2
    exit 1
  }
  src="$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)"
  [ -n "$src" ] || { echo "setup-windows: no libjpeg-turbo source unpacked" >&2; exit 1; }
  # No SIMD (it needs nasm); the plain C build is enough for pictures.
  cmake -S "$src" -B "$deps/jpeg-build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
    -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_INCLUDEDIR=include >/dev/null
  cmake --build "$deps/jpeg-build" -j"$(nproc)" --target jpeg-static >/dev/null
  # Only the library and its headers: the tools are not needed.
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$deps/jpeg-build/libjpeg.a" "$prefix/lib/libjpeg.a"
  cp "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$deps/jpeg-build/jconfig.h" "$prefix/include/"
  echo "setup-windows: libjpeg-turbo $(basename "$src") ready"
fi
