#!/usr/bin/env bash
# Builds the Debian package from a release build in build-package/, checks
# its files and dependencies (scripts/check_package.sh) and lintian's verdict
# (no error), and prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build-package -DCMAKE_BUILD_TYPE=Release -DHS_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls build-package/homescreen_*.deb)
scripts/check_package.sh "$deb"
lintian --fail-on error "$deb"
echo "$PWD/$deb"
