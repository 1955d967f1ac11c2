#!/usr/bin/env bash
# Installs everything the build, the tests, the benchmarks and the real-host checks need on a
# Debian 12 machine. Non-interactive and idempotent: packages already present are skipped.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  # JUCE 7 and what its modules link on Linux
  juce-modules-source juce-tools
  libasound2-dev libfreetype-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev
  libxcursor-dev libxrender-dev libpng-dev libjpeg-dev zlib1g-dev
  libflac-dev libvorbis-dev libogg-dev
  # the cabinet's convolution (FFTW single precision, linked into the plug-in)
  libfftw3-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libzita-convolver-dev
  # real hosts and headless GUI checks (lv2-dev: the host tests build a decoy LV2 plug-in)
  lilv-utils jalv jackd2 lv2-dev xvfb xdotool imagemagick sox
  # data generators, plots, artwork
  python3 python3-numpy python3-scipy python3-matplotlib fonts-open-sans pngquant
  # the user manual's PDF (groff's PDF driver; the screenshots cropped with Pillow and turned into
  # PDF pictures by img2pdf), and poppler's tools to check it and look at its pages
  groff img2pdf python3-pil poppler-utils
  # the Debian package and the tarball (CPack: dpkg-shlibdeps from dpkg-dev, file, xz), their
  # checks (lintian, man-db for the manual pages)
  dpkg-dev file xz-utils lintian man-db
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable realtime scheduling; answer it up front.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
