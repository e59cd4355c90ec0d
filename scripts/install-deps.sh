#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running movral1 need.
# Idempotent: installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake g++ git clang-format
  libopenmpi-dev openmpi-bin
  libopenblas-dev liblapack-dev
  libdsfmt-dev
  libgtest-dev
  python3 python3-numpy python3-networkx python3-pandas libxml2-utils
  r-base-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
