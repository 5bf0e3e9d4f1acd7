#!/usr/bin/env bash
# Compares what two builds of moxel-scan read, image by image:
#
#   tools/scan/same_results.sh OLD_MOXEL_SCAN NEW_MOXEL_SCAN [FOLDER...]
#
# Every PNG, JPEG and PGM image below the folders (default: ../shared/corpus) is read
# by both with --tsv --item; the time column is cut and the two listings compared.
# Prints "identical over N images", or the lines that differ (< old, > new) and exits
# 1. A change to a reader should leave every line alone or turn NONE into a read.
set -uo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 OLD_MOXEL_SCAN NEW_MOXEL_SCAN [FOLDER...]" >&2
  exit 2
fi
old=$1
new=$2
shift 2
[ $# -gt 0 ] || set -- "$(dirname "$0")/../../../shared/corpus"
for binary in "$old" "$new"; do
  [ -x "$binary" ] || { echo "$0: not a program: $binary" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
find "$@" -type f \( -name '*.png' -o -name '*.jpg' -o -name '*.jpeg' -o -name '*.pgm' \) -print0 | sort -z > "$work/files"
count=$(tr -cd '\0' < "$work/files" | wc -c)
[ "$count" -gt 0 ] || { echo "$0: no images below $*" >&2; exit 2; }

# Each batch writes a file of its own, so that long lines of batches running at
# once never interleave.
listing() {
  mkdir -p "$work/$2"
  xargs -0 -n 40 -P "$(nproc)" -a "$work/files" \
    sh -c 'exec "$0" --tsv --item "$@" > "'"$work/$2"'/$$.out" 2>/dev/null' "$1"
  cat "$work/$2"/*.out | awk -F'\t' 'BEGIN { OFS = "\t" } { $4 = ""; print }' | LC_ALL=C sort > "$work/$2.tsv"
}
listing "$old" old
listing "$new" new
if diff "$work/old.tsv" "$work/new.tsv" > "$work/diff"; then
  echo "identical over $count images"
else
  echo "different over $count images:"
  cat "$work/diff"
  exit 1
fi
