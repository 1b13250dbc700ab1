#!/usr/bin/env bash
# Fails when a link in the given Markdown files (or in the .md files of the
# given folders) points at a file that does not exist, or at a heading its
# file does not have. Links with a scheme (https:, mailto:) are not followed;
# code blocks and code spans hold no links.
#   check-links.sh FILE_OR_FOLDER...
set -euo pipefail

# Every link of a file as LINE<TAB>TARGET: inline links and images, HTML
# images and reference definitions, outside fenced code and code spans.
links() {
  awk '
    /^[[:space:]]*(```|~~~)/ { fenced = !fenced; next }
    fenced { next }
    {
      line = $0
      gsub(/`[^`]*`/, "", line)
      if (match(line, /^[[:space:]]*\[[^]]+\]:[[:space:]]*/)) {
        rest = substr(line, RLENGTH + 1); sub(/[[:space:]].*/, "", rest); print NR "\t" rest
      }
      while (match(line, /\]\([^)]*\)/)) {
        print NR "\t" substr(line, RSTART + 2, RLENGTH - 3); line = substr(line, RSTART + RLENGTH)
      }
      while (match(line, /<img[^>]*src="[^"]*"/)) {
        found = substr(line, RSTART, RLENGTH); sub(/.*src="/, "", found); sub(/"$/, "", found)
        print NR "\t" found; line = substr(line, RSTART + RLENGTH)
      }
    }' "$1"
}

# The anchors of a file's headings, as the forge makes them: lower case,
# without punctuation, blanks as hyphens.
anchors() {
  awk '
    /^[[:space:]]*(```|~~~)/ { fenced = !fenced; next }
    fenced { next }
    /^#+[[:space:]]/ {
      heading = tolower($0); sub(/^#+[[:space:]]+/, "", heading); sub(/[[:space:]]+#*[[:space:]]*$/, "", heading)
      gsub(/[^a-z0-9 _-]/, "", heading); gsub(/ /, "-", heading); print heading
    }' "$1"
}

files=()
for given in "$@"; do
  if [ -d "$given" ]; then
    while IFS= read -r file; do files+=("$file"); done < <(find "$given" -name '*.md' | sort)
  else
    files+=("$given")
  fi
done

status=0
checked=0
for file in "${files[@]}"; do
  folder="$(dirname "$file")"
  while IFS=$'\t' read -r line target; do
    target="${target#<}"; target="${target%>}"
    target="${target%% *}"  # a title after the path
    [ -n "$target" ] || continue
    [[ "$target" =~ ^[a-zA-Z][a-zA-Z0-9+.-]*: ]] && continue
    checked=$((checked + 1))
    path="${target%%#*}"
    anchor=""
    [[ "$target" == *"#"* ]] && anchor="${target#*#}"
    resolved="$file"
    [ -z "$path" ] || resolved="$folder/$path"
    if [ ! -e "$resolved" ]; then
      echo "$file:$line: $target: no such file"
      status=1
    elif [ -n "$anchor" ] && [[ "$resolved" == *.md ]] && ! anchors "$resolved" | grep -qxF -- "$anchor"; then
      echo "$file:$line: $target: no such heading in $resolved"
      status=1
    fi
  done < <(links "$file")
done
[ "$status" -eq 0 ] && echo "every link of ${#files[@]} files points at what is there ($checked links)"
exit "$status"
