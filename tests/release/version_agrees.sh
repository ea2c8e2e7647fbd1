#!/usr/bin/env bash
# One version: CMake's, shown by --version and -V, is the Debian changelog's,
# the AppStream metadata's newest release and CHANGELOG.md's newest entry, and
# they carry the same release date.
# Usage: version_agrees.sh ZARVOK VERSION DATE METAINFO SOURCE_DIR
set -euo pipefail
zarvok=$1 version=$2 date=$3 metainfo=$4 src=$5
fail() { echo "FAIL: $*"; exit 1; }
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "CMake's version '$version' is not N.N.N"
for flag in --version -V; do
  [[ $("$zarvok" "$flag") == "zarvok $version" ]] || fail "$flag shows '$("$zarvok" "$flag")', not 'zarvok $version'"
done
[[ $("$zarvok" -h) == "$("$zarvok" --help)" ]] || fail "-h is not --help"

# The newest entry of debian/changelog: "zarvok (VERSION) ..." and its trailer line's date.
read -r name deb_version _ < "$src/debian/changelog"
[[ $name == zarvok && $deb_version == "($version)" ]] || fail "debian/changelog's newest entry is $name $deb_version"
trailer=$(grep -m1 '^ -- ' "$src/debian/changelog")
deb_date=$(date -u -d "${trailer#*>  }" +%Y-%m-%d) || fail "debian/changelog's date does not parse: $trailer"
[[ $deb_date == "$date" ]] || fail "debian/changelog is dated $deb_date, CMake says $date"

release=$(grep -m1 -o '<release version="[^"]*" date="[^"]*"' "$metainfo")
[[ $release == "<release version=\"$version\" date=\"$date\"" ]] || fail "the metadata's newest release is: $release"

heading=$(grep -m1 '^## ' "$src/CHANGELOG.md")
[[ $heading == "## $version ($date)" ]] || fail "CHANGELOG.md's newest entry is '$heading'"
echo "ok"
