#!/usr/bin/env bash
# Fails unless the newest entry of debian/changelog has the version of
# project() in CMakeLists.txt: the packages take the one, the programs print
# the other. Prints the version when they agree.
#   check-changelog-version.sh [SOURCE_DIR]
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
project="$(sed -n 's/^project([A-Za-z0-9_]* VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
changelog="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
if [ -z "$project" ] || [ "$project" != "$changelog" ]; then
  echo "debian/changelog's newest entry is for $changelog, project() in CMakeLists.txt says ${project:-nothing};" \
    "add an entry for $project to debian/changelog" >&2
  exit 1
fi
echo "$project"
