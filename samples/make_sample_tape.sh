#!/usr/bin/env bash
# Makes the sample tape under samples/tape/ from the files under
# samples/tape_source/: three volumes (a gzip-compressed tar, a zip and an
# encrypted zip, password "sesame"), dated as tape_source/dates.txt says,
# and the tape's label file. Needs bsdtar (Debian: libarchive-tools).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir="$here/tape_source"
tape_dir="$here/tape"
export TZ=UTC LC_ALL=C

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -R "$source_dir/." "$stage/"
rm "$stage/dates.txt"

# Every file and directory gets its date; one without a line is a mistake.
declare -A dated=()
while IFS= read -r line; do
  case "$line" in '#'* | '') continue ;; esac
  day=${line%% *}; rest=${line#* }; clock=${rest%% *}; path=${rest#* }
  [ -e "$stage/$path" ] || { echo "dates.txt names a missing $path" >&2; exit 1; }
  dated["$path"]="$day $clock"
done < "$source_dir/dates.txt"
while IFS= read -r path; do
  path=${path#./}
  [ -n "${dated[$path]:-}" ] || { echo "dates.txt has no date for $path" >&2; exit 1; }
done < <(cd "$stage" && find . -mindepth 1)
# Deepest first, so that dating a file does not change its directory's date.
printf '%s\n' "${!dated[@]}" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2- |
  while IFS= read -r path; do touch -h -d "${dated[$path]}" "$stage/$path"; done

# The members of one volume in a fixed order: each directory, then what it holds.
members() {
  (cd "$stage/$1" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort)
}

make_volume() {  # name, source folder, bsdtar options...
  local name=$1 folder=$2
  shift 2
  rm -f "$tape_dir/$name"
  members "$folder" | (cd "$stage/$folder" && bsdtar -c -n -T - --uid 0 --gid 0 --uname dos --gname dos "$@" \
    -f "$tape_dir/$name")
  # The volume is dated as its newest member: when the backup was made.
  local newest
  newest=$(members "$folder" | (cd "$stage/$folder" && xargs -d '\n' stat -c '%Y') | sort -n | tail -1)
  touch -d "@$newest" "$tape_dir/$name"
}

mkdir -p "$tape_dir"
make_volume 1-system.tar.gz system --format ustar --gzip --options 'gzip:!timestamp'
make_volume 2-projects.zip projects --format zip
make_volume 3-private.zip private --format zip --options zip:encryption=zipcrypt --passphrase sesame
printf 'OFFICE PC WEEKLY\n' > "$tape_dir/LABEL.TXT"
ls -l "$tape_dir"
