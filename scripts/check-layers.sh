#!/usr/bin/env bash
# Fails when a file includes a header of a library that its own library may
# not link, or when the dialog's core includes the dialog itself.
# Arguments: the folders that hold the libraries (src, tools), colon-separated;
# then one LAYER=DEP,DEP... per library (DEP list may be empty).
set -euo pipefail
IFS=: read -r -a roots <<<"$1"
shift
declare -A allowed folder
layers=()
for rule in "$@"; do
  name="${rule%%=*}"
  layers+=("$name")
  allowed[$name]=" $name ${rule#*=} "
  allowed[$name]="${allowed[$name]//,/ }"
  for root in "${roots[@]}"; do
    [ -d "$root/$name" ] && folder[$name]="$root/$name"
  done
done

status=0
for layer in "${layers[@]}"; do
  [ -n "${folder[$layer]:-}" ] || continue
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
  done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include "[a-z]+/' "${folder[$layer]}" || true)
done

# The domain core (session, jobs, form, event log) sits under CTestDlg: only
# the dialog's own files and the panels it drives include it.
if [ -n "${folder[dialog]:-}" ]; then
  while IFS= read -r file; do
    case "$(basename "$file")" in
      CTestDlg*) ;;
      *) echo "$file: the dialog's core may not include dialog/CTestDlg.h"; status=1 ;;
    esac
  done < <(grep -rlE '^[[:space:]]*#[[:space:]]*include "dialog/CTestDlg\.h"' "${folder[dialog]}" || true)
fi
[ "$status" -eq 0 ] && echo "every include follows the layers"
exit "$status"
