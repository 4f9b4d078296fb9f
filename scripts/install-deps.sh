#!/usr/bin/env bash
# Installs the Debian packages Velkor needs that are missing.
#   scripts/install-deps.sh          build and run the app
#   scripts/install-deps.sh --test   also the test tools (Xvfb, xdotool, ImageMagick, Node, clang, ccache), and the
#                                    Windows cross build and its tests (mingw-w64, autotools, Wine)
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsecp256k1-dev libsodium-dev libcrypto++-dev libboost-dev libcurl4-openssl-dev nlohmann-json3-dev
  libimgui-dev libglfw3-dev libgl-dev libfontconfig-dev libgtk-3-dev
  libgl1-mesa-dri libglx-mesa0 fonts-noto-cjk ca-certificates
)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool x11-utils imagemagick
    clang-19 libclang-rt-19-dev openssl ccache
    g++-mingw-w64-x86-64-posix autoconf automake libtool dpkg-dev wine wine64
  )
  command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
