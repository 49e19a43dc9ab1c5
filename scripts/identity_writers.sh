#!/usr/bin/env bash
# Another program of the machine, for checking runs of the simulated counter beside it: it writes the sample
# patients' identities into /tmp, /var/tmp and /dev/shm from short-lived children, each reaped at once by this
# script, first a batch of them, then a steady stream until it is stopped (Ctrl-C, SIGTERM) or its time is up. A run
# played beside it must not take any of its files for the counter's.
#
#   identity_writers.sh [--before N] [--per-second R] [--seconds S] [TEXT...]
#
#   --before N      children started before the stream (300)
#   --per-second R  children a second afterwards (20; 0: none)
#   --seconds S     how long the stream lasts (0, the default: until stopped)
#   TEXT...         what the children write, one text a child in turn; by default each patient of the shipped
#                   scenarios (sim/scenarios/*.json, read with jq) as "NAME First name born DD/MM/YYYY NIR ..."
#
# It prints "ready" once the first batch is written. Its files go in a folder of its own in each place
# (velmora-identity-writers-<pid>), at most 100 a place, overwritten in turn; removed when it ends.
set -euo pipefail

before=300
per_second=20
seconds=0
texts=()
while [ $# -gt 0 ]; do
    case "$1" in
    --before) before="$2"; shift 2 ;;
    --per-second) per_second="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    *) texts+=("$1"); shift ;;
    esac
done
if [ ${#texts[@]} -eq 0 ]; then
    source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    command -v jq >/dev/null || { echo "identity_writers.sh: jq is not installed: give the texts to write" >&2; exit 2; }
    while IFS= read -r line; do
        texts+=("$line")
    done < <(jq -r '(.patient, .next_patient) | select(. != null)
                    | "\(.nom) \(.prenom) born \(.dob)" + (if .assurance.nir then " NIR \(.assurance.nir)" else "" end)' \
                 "$source_dir"/sim/scenarios/*.json | sort -u)
fi

folders=()
for place in /tmp /var/tmp /dev/shm; do
    [ -d "$place" ] && [ -w "$place" ] || continue
    folder="$place/velmora-identity-writers-$$"
    mkdir -p "$folder"
    folders+=("$folder")
done
[ ${#folders[@]} -gt 0 ] || { echo "identity_writers.sh: no place to write in" >&2; exit 1; }
trap 'rm -rf "${folders[@]}"' EXIT
trap 'exit 0' INT TERM

count=0
# One child writes one text into one file and ends; the script reaps it at once (a subshell in the foreground).
write_one() {
    local folder="${folders[$((count % ${#folders[@]}))]}"
    local text="${texts[$((count % ${#texts[@]}))]}"
    local file="$folder/f$(((count / ${#folders[@]}) % 100)).txt"
    (printf '%s\n' "$text" >"$file")
    count=$((count + 1))
}

for ((i = 0; i < before; i++)); do
    write_one
done
echo ready
[ "$per_second" -gt 0 ] || { [ "$seconds" -eq 0 ] && while :; do sleep 1; done; sleep "$seconds"; exit 0; }
pause="$(awk -v r="$per_second" 'BEGIN { printf "%.4f", 1 / r }')"
end=$((SECONDS + seconds))
while [ "$seconds" -eq 0 ] || [ "$SECONDS" -lt "$end" ]; do
    write_one
    sleep "$pause"
done
