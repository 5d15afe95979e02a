#!/usr/bin/env bash
# Builds the Debian packages (homescreen and homescreen-dev) from a release
# build in build-package/, checks their files and dependencies
# (scripts/check_package.sh) and lintian's verdict (no error), and prints
# their paths.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build-package -DCMAKE_BUILD_TYPE=Release -DHS_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
(cd build-package && cpack -G DEB >/dev/null)
for deb in build-package/homescreen_*.deb build-package/homescreen-dev_*.deb; do
  scripts/check_package.sh "$deb"
  lintian --fail-on error "$deb"
  echo "$PWD/$deb"
done
