#!/usr/bin/env bash
# What the bash completion offers for a table of command lines, with bash-completion's helpers
# when they are installed and with the plain fallback always.
# Usage: bash_completion.sh COMPLETION WORK_DIR
set -u
completion=$1 work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
touch doc.xml notes.txt

# complete LINE: what the completion offers for LINE (a trailing space: a new, empty word).
complete_line() {
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$1 COMP_POINT=${#1}
  COMPREPLY=()
  _tevlightxml tevlightxml "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

cases=(
  "tevlightxml |compact format tree check"
  "tevlightxml c|compact check"
  "tevlightxml check --s|--strict"
  "tevlightxml check --|-- --help --json --quiet --strict --version"
  "tevlightxml format --in|--in-place --indent"
  "tevlightxml format --w|--write-read-only --write-through"
  "tevlightxml --forgiving fo|format"
  "tevlightxml format --encoding UTF-1|UTF-16 UTF-16BE UTF-16LE"
  "tevlightxml format --indent |0 1 2 3 4 8"
  "tevlightxml format -o d|doc.xml"
  "tevlightxml format --output=n|notes.txt"
  "tevlightxml format --indent 2 d|doc.xml"
  "tevlightxml check doc.xml n|notes.txt"
)

status=0
run_cases() {
  local row line expected got
  for row in "${cases[@]}"; do
    line=${row%%|*} expected=$(tr ' ' '\n' <<<"${row#*|}" | sort | tr '\n' ' ' | sed 's/ $//')
    got=$(complete_line "$line")
    if [[ $got != "$expected" ]]; then
      echo "$1: '$line' offers '$got', expected '$expected'"
      status=1
    fi
  done
}

( source "$completion" && run_cases fallback && exit $status ) || status=1
for helpers in /usr/share/bash-completion/bash_completion; do
  [[ -f $helpers ]] || continue
  ( source "$helpers" && source "$completion" && run_cases bash-completion && exit $status ) || status=1
done
exit $status
