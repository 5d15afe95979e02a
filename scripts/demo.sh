#!/usr/bin/env bash
# Builds the plug-ins and the host, registers the plug-ins in a registry of
# the build's own, renders the example home screen and prints the PNG's path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build -DCMAKE_BUILD_TYPE=Release -DHS_TESTS=OFF >/dev/null
export HOMESCREEN_REGISTRY="$PWD/build/registry"
export HOMESCREEN_DATA="$PWD/examples/data"
build/bin/homescreen register build/bin/pennant.so build/bin/gnomon.so build/bin/power.so
# The plug-ins read at most 127 characters of the scheme file's path; from a
# deeper folder the layout's own scheme (the same colours) is used instead.
build/bin/homescreen scheme examples/scheme.xml || build/bin/homescreen scheme --none
tasks=$(examples/make_tasks.sh build/example-tasks)
build/bin/homescreen render examples/home.xml --tasks "$tasks" -o build/home.png
echo "$PWD/build/home.png"
