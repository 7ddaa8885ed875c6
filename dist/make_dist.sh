#!/usr/bin/env bash
# Writes the release archive BUILD/dist/go-VERSION.zip:
#   make_dist.sh SOURCE_DIR BUILD_DIR VERSION "YYYY-MM-DD HH:MM:SS" BUILD_TYPE
# It holds one folder go/, the one the user copies under the host's plug-in
# folder: the DLLs of BUILD/dlls.txt from BUILD/bin (the very files the
# tests ran against), file_id.diz, readme.txt, readme.rus.txt in code page
# 866, and license.txt where the repository has a LICENSE; texts with CRLF
# line ends. Entries are sorted and all carry the one time stamp given (UTC),
# with fixed modes and no owner or extra fields, so that two builds of one
# commit give the same bytes. BUILD/dist/go/ is left as it was packed.
set -euo pipefail
src=$1 build=$2 version=$3 stamp=$4 build_type=$5
texts=$src/dist
dist=$build/dist
folder=$dist/go
archive=$dist/go-$version.zip

fail() {
  echo "dist: $*" >&2
  exit 1
}

# Another build type gives other bytes under the same version.
[ "$build_type" = Release ] ||
  fail "the release is built with CMAKE_BUILD_TYPE=Release, not '$build_type'"

# BUILD/dlls.txt: file, kind ("tool" or "plug-in"), description.
files=() tools=() descriptions=()
while IFS=$'\t' read -r file kind description; do
  files+=("$file")
  [ "$kind" = tool ] || continue
  tools+=("${file%.dll}")
  descriptions+=("$description")
done <"$build/dlls.txt"
[ ${#files[@]} -gt 0 ] || fail "$build/dlls.txt lists no DLL"

tool_lines() {
  local i
  for i in "${!tools[@]}"; do
    printf '%s: %s\n' "${tools[$i]}" "${descriptions[$i]}"
  done
}

# Each tool has its paragraph in each language, dist/tools/NAME.txt and
# NAME.rus.txt; a tool without one would ship undocumented.
tool_paragraphs() {
  local suffix=$1 tool first=1
  for tool in "${tools[@]}"; do
    local paragraph=$texts/tools/$tool$suffix
    [ -f "$paragraph" ] || fail "$paragraph is missing: every tool has its paragraph in each readme"
    [ $first -eq 1 ] || echo
    first=0
    cat "$paragraph"
  done
}

# A template's lines with @VERSION@ replaced, and the lines @TOOL_LINES@
# and @TOOL_PARAGRAPHS@ replaced by what the tools give.
expand() {
  local template=$1 suffix=$2 line
  while IFS= read -r line || [ -n "$line" ]; do
    case $line in
      @TOOL_LINES@) tool_lines ;;
      @TOOL_PARAGRAPHS@) tool_paragraphs "$suffix" ;;
      *) printf '%s\n' "${line//@VERSION@/$version}" ;;
    esac
  done <"$template"
}

crlf() { sed 's/\r$//; s/$/\r/'; }

# Printable ASCII, tabs and line ends only.
check_ascii() {
  local extra
  extra=$(LC_ALL=C tr -d '\t\r\n\040-\176' <"$1" | wc -c)
  [ "$extra" -eq 0 ] || fail "$1 holds $extra bytes that are no plain ASCII"
}

# Catalogues show file_id.diz as it is: at most 10 lines of 45 characters.
check_diz() {
  local count long
  count=$(wc -l <"$1")
  long=$(tr -d '\r' <"$1" | awk 'length > 45' | head -n 1)
  [ "$count" -le 10 ] || fail "$1 has $count lines, more than 10"
  [ -z "$long" ] || fail "$1 has a line longer than 45 characters: $long"
}

# The readme's list of the commands that run a tool, the first lines of
# the form `    go:NAME` that stand together, names every tool (a tool's own
# paragraph may show its command too, which does not count).
listed_commands() {
  tr -d '\r' <"$1" | awk '/^    go:[^ ]+$/ { print substr($0, 8); seen = 1; next } seen { exit }'
}

check_commands() {
  local tool listed
  listed=$(listed_commands "$1")
  for tool in "${tools[@]}"; do
    grep -qx "$tool" <<<"$listed" ||
      fail "$1 does not list the command go:$tool among those that run a tool"
  done
}

write_texts() {
  expand "$texts/file_id.diz.in" "" | crlf >"$folder/file_id.diz"
  expand "$texts/readme.txt.in" .txt | crlf >"$folder/readme.txt"
  expand "$texts/readme.rus.txt.in" .rus.txt | iconv -f UTF-8 -t CP866 | crlf \
    >"$folder/readme.rus.txt"
  if [ -f "$src/LICENSE" ]; then
    crlf <"$src/LICENSE" >"$folder/license.txt"
  fi
  check_ascii "$folder/file_id.diz"
  check_diz "$folder/file_id.diz"
  check_ascii "$folder/readme.txt"
  check_commands "$folder/readme.txt"
  check_commands "$folder/readme.rus.txt"
}

copy_dlls() {
  local file
  for file in "${files[@]}"; do
    [ -f "$build/bin/$file" ] || fail "$build/bin/$file was not built"
    cp "$build/bin/$file" "$folder/$file"
  done
}

pack() {
  local entries
  mapfile -t entries < <(cd "$dist" && find go -type f | LC_ALL=C sort)
  chmod 755 "$folder"
  chmod 644 "${entries[@]/#/$dist/}"
  TZ=UTC touch -d "$stamp" "$folder" "${entries[@]/#/$dist/}"
  (cd "$dist" && TZ=UTC zip -X -q -9 "$archive" go/ "${entries[@]}")
}

rm -rf "$folder"
rm -f "$dist"/go-*.zip
mkdir -p "$folder"
copy_dlls
write_texts
pack
echo "dist: $archive"
