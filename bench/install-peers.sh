#!/usr/bin/env bash
# Installs the Debian packages of the libraries the benchmark compares against. Safe to run
# again: it does nothing when every package is already there.
set -euo pipefail

packages=(libpugixml-dev libtinyxml2-dev librapidxml-dev libxml2-dev libxerces-c-dev
  libexpat1-dev)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-peers: all peer packages are installed"
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
echo "install-peers: installing ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends \
  "${missing[@]}"
