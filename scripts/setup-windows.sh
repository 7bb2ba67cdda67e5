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
mkdir -p "$prefix/lib" "$prefix/include"
toolchain="$here/cmake/toolchain-mingw-i686.cmake"
cross=i686-w64-mingw32
cc="$cross-gcc-posix"

# Source entries for the Debian repositories already configured, on the
# same mirrors.
sources_ready=
ensure_sources() {
  [ -n "$sources_ready" ] && return 0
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
  sources_ready=1
}

# unpack PACKAGE DIR-GLOB: Debian's source of PACKAGE, unpacked afresh under
# $deps/src; prints the source directory.
unpack() {
  local package="$1" glob="$2"
  ensure_sources
  rm -rf "$deps/src/$package"
  mkdir -p "$deps/src/$package"
  fetch() { (cd "$deps/src/$package" && apt-get source -qq "$1" >/dev/null 2>&1); }
  # A mirror may lack the newest upload (a security update): then each
  # version the index names, newest first.
  fetch_any() {
    fetch "$package" && return 0
    local v
    for v in $(apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -ru); do
      rm -rf "${deps:?}/src/$package"/*
      fetch "$package=$v" && return 0
    done
    return 1
  }
  # Entries added earlier whose index was never fetched: update once more.
  fetch_any || { [ "$(id -u)" -eq 0 ] && apt-get update -qq && fetch_any; } || {
    echo "setup-windows: apt-get source $package failed" >&2
    exit 1
  }
  local src
  src="$(find "$deps/src/$package" -mindepth 1 -maxdepth 1 -type d -name "$glob" | head -n 1)"
  [ -n "$src" ] || { echo "setup-windows: no $package source unpacked" >&2; exit 1; }
  echo "$src"
}

if [ ! -f "$prefix/lib/libjpeg.a" ] || [ ! -f "$prefix/include/jpeglib.h" ]; then
  echo "setup-windows: cross-building libjpeg-turbo into $prefix"
  src="$(unpack libjpeg-turbo 'libjpeg-turbo-*')"
  rm -rf "$deps/jpeg-build"
  # No SIMD (it needs nasm); the plain C build is enough for pictures.
  cmake -S "$src" -B "$deps/jpeg-build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
    -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_INCLUDEDIR=include >/dev/null
  cmake --build "$deps/jpeg-build" -j"$(nproc)" --target jpeg-static >/dev/null
  # Only the library and its headers: the tools are not needed.
  cp "$deps/jpeg-build/libjpeg.a" "$prefix/lib/libjpeg.a"
  cp "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$deps/jpeg-build/jconfig.h" "$prefix/include/"
  echo "setup-windows: libjpeg-turbo $(basename "$src") ready"
fi

if [ ! -f "$prefix/lib/libz.a" ] || [ ! -f "$prefix/include/zlib.h" ]; then
  echo "setup-windows: cross-building zlib into $prefix"
  src="$(unpack zlib 'zlib-*')"
  rm -rf "$deps/zlib-build"
  mkdir -p "$deps/zlib-build"
  # The library's sources, compiled directly (Debian's source leaves out
  # the Windows makefiles).
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
    uncompr zutil; do
    "$cc" -O2 -msse2 -mfpmath=sse -c "$src/$f.c" -I"$src" -o "$deps/zlib-build/$f.o"
  done
  rm -f "$prefix/lib/libz.a"
  "$cross-ar" rcs "$prefix/lib/libz.a" "$deps/zlib-build"/*.o
  cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
  echo "setup-windows: zlib $(basename "$src") ready"
fi

if [ ! -f "$prefix/lib/libpng16.a" ] || [ ! -f "$prefix/include/png.h" ]; then
  echo "setup-windows: cross-building libpng into $prefix"
  src="$(unpack libpng1.6 'libpng1.6-*')"
  rm -rf "$deps/png-build"
  cmake -S "$src" -B "$deps/png-build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
    -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_INCLUDEDIR=include >/dev/null
  cmake --build "$deps/png-build" -j"$(nproc)" --target png_static >/dev/null
  cp "$(find "$deps/png-build" -maxdepth 1 -name 'libpng16*.a' | head -n 1)" "$prefix/lib/libpng16.a"
  cp "$src/png.h" "$src/pngconf.h" "$deps/png-build/pnglibconf.h" "$prefix/include/"
  echo "setup-windows: libpng $(basename "$src") ready"
fi

if [ ! -f "$prefix/lib/libwebpdemux.a" ] || [ ! -f "$prefix/include/webp/demux.h" ]; then
  echo "setup-windows: cross-building libwebp into $prefix"
  src="$(unpack libwebp 'libwebp-*')"
  rm -rf "$deps/webp-build"
  cmake -S "$src" -B "$deps/webp-build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
    -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF \
    -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_INCLUDEDIR=include >/dev/null
  cmake --build "$deps/webp-build" -j"$(nproc)" --target webp webpdemux >/dev/null
  mkdir -p "$prefix/include/webp"
  cp "$deps/webp-build/libwebp.a" "$deps/webp-build/libwebpdemux.a" "$prefix/lib/"
  cp "$src/src/webp/decode.h" "$src/src/webp/demux.h" "$src/src/webp/mux_types.h" "$src/src/webp/types.h" \
    "$prefix/include/webp/"
  echo "setup-windows: libwebp $(basename "$src") ready"
fi

if [ ! -f "$prefix/lib/libgif.a" ] || [ ! -f "$prefix/include/gif_lib.h" ]; then
  echo "setup-windows: cross-building giflib into $prefix"
  src="$(unpack giflib 'giflib-*')"
  rm -rf "$deps/gif-build"
  mkdir -p "$deps/gif-build"
  # The library's own sources as its Makefile lists them (the Makefile
  # itself builds shared objects the Unix way).
  for f in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray; do
    "$cc" -O2 -msse2 -mfpmath=sse -c "$src/$f.c" -I"$src" -o "$deps/gif-build/$f.o"
  done
  rm -f "$prefix/lib/libgif.a"
  "$cross-ar" rcs "$prefix/lib/libgif.a" "$deps/gif-build"/*.o
  cp "$src/gif_lib.h" "$prefix/include/"
  echo "setup-windows: giflib $(basename "$src") ready"
fi

if [ ! -f "$prefix/lib/libexif.a" ] || [ ! -f "$prefix/include/libexif/exif-data.h" ]; then
  echo "setup-windows: cross-building libexif into $prefix"
  src="$(unpack libexif 'libexif-*')"
  rm -rf "$deps/exif-build"
  mkdir -p "$deps/exif-build"
  # Debian's source has no generated configure script: the library's
  # sources are compiled directly, without translations (which the
  # loader never shows), with the two settings they take from config.h.
  printf '#define GETTEXT_PACKAGE "libexif-12"\n#define LOCALEDIR ""\n' >"$deps/exif-build/config.h"
  # The header configure would generate for the integer types.
  mkdir -p "$deps/exif-build/libexif"
  printf '#include <stdint.h>\n' >"$deps/exif-build/libexif/_stdint.h"
  n=0
  for f in "$src"/libexif/*.c "$src"/libexif/*/*.c; do
    n=$((n + 1))
    "$cc" -O2 -msse2 -mfpmath=sse -c "$f" -I"$deps/exif-build" -I"$src" -I"$src/libexif" \
      -o "$deps/exif-build/$n-$(basename "$f" .c).o"
  done
  rm -f "$prefix/lib/libexif.a"
  "$cross-ar" rcs "$prefix/lib/libexif.a" "$deps/exif-build"/*.o
  mkdir -p "$prefix/include/libexif"
  cp "$src"/libexif/*.h "$deps/exif-build/libexif/_stdint.h" "$prefix/include/libexif/"
  echo "setup-windows: libexif $(basename "$src") ready"
fi
