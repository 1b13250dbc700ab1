#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a library that its own
# library may not link. Arguments: the source root, then one LAYER=DEP,DEP...
# per library (DEP list may be empty).
set -euo pipefail
src="$1"
shift
declare -A allowed
layers=()
for rule in "$@"; do
  name="${rule%%=*}"
  layers+=("$name")
  allowed[$name]=" $name ${rule#*=} "
  allowed[$name]="${allowed[$name]//,/ }"
done

status=0
for layer in "${layers[@]}"; do
  [ -d "$src/$layer" ] || continue
  while IFS= read -r hit; do
    file="${hit%%:*}"
    included="$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$hit")"
    is_layer=0
    for known in "${layers[@]}"; do
      [ "$known" = "$included" ] && is_layer=1
    done
    if [ "$is_layer" -eq 1 ] && [[ "${allowed[$layer]}" != *" $included "* ]]; then
      echo "$file: the $layer library may not include $included/ headers"
      status=1
    fi
  done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include "[a-z]+/' "$src/$layer" || true)
done
[ "$status" -eq 0 ] && echo "every include follows the layers"
exit "$status"
