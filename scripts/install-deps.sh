#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the desktop program and the asset pipeline
# (espeak-ng, sox with its Ogg Vorbis format, ffmpeg, the CJK face, libzip for the song packs)
# need: only the missing ones, through sudo when not root, refreshing the package lists when
# they are empty or older than a day.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libjsoncpp-dev libexpat1-dev libpng-dev libjpeg62-turbo-dev libfreetype-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libsdl2-dev libsdl2-mixer-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libzip-dev
  libcurl4-openssl-dev libssl-dev libmicrohttpd-dev libv4l-dev
  openjdk-17-jdk-headless
  fonts-dejavu-core tzdata
  espeak-ng sox libsox-fmt-base ffmpeg fonts-noto-cjk
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO=(sudo)
  else
    echo "install-deps: missing packages (${missing[*]}) and neither root nor sudo" >&2
    exit 1
  fi
fi

lists=/var/lib/apt/lists
if [ -z "$(find "$lists" -maxdepth 1 -name '*Packages*' -mmin -1440 2>/dev/null | head -n 1)" ]; then
  echo "install-deps: refreshing package lists"
  "${SUDO[@]}" apt-get update -qq
fi

echo "install-deps: installing ${missing[*]}"
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
