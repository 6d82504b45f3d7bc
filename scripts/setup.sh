#!/usr/bin/env bash
# Installs the Debian packages the game needs to build, run and be tested,
# when they are missing. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libstb-dev fonts-courier-prime
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool imagemagick x11-utils sox
  desktop-file-utils appstream libxml2-utils man-db groff-base
  libcurl4-openssl-dev nlohmann-json3-dev
  libsqlite3-dev libicu-dev libboost1.81-dev
)

"$(dirname "$0")/install-packages.sh" "${packages[@]}"
