#!/bin/sh
# The options that `tevlightxml --help` lists are the ones that the manual page describes and
# the ones that the bash and zsh completions offer.
# Usage: options.sh TOOL MANUAL BASH_COMPLETION ZSH_COMPLETION
set -eu
tool=$1 manual=$2 bash_completion=$3 zsh_completion=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Option names in a text: -x or --name (not the hyphen inside a word such as read-only), and the
# bare -- that ends the options.
names() {
  grep -oE -- '(^|[^A-Za-z0-9-])(--?[a-z][a-z-]*|--([^a-z=]|$))' |
    sed -E 's/^[^-]*//; s/^--[^a-z]$/--/' | sort -u
}

# --help: the first column of the lines that begin with two spaces and a dash.
"$tool" --help | sed -n 's/^  \(-.*\)$/\1/p' | sed 's/  .*//' | names >"$work/help"
# The manual page: the terms of its lists, the lines before each indented description.
sed -n '/^\.RS 4$/!{h;d};x;p' "$manual" | sed 's/\\f[BIR]/ /g' | names >"$work/manual"
# The completions: the bash word lists, the zsh option specifications.
sed -n '/local common=/,/local checking=/p' "$bash_completion" | names >"$work/bash"
sed -n '/^common=(/,/^esac/p' "$zsh_completion" | grep -v -e _describe -e CURRENT -e local | names >"$work/zsh"

[ "$(wc -l <"$work/help")" -ge 15 ] || {
  echo "--help lists only these options:"
  cat "$work/help"
  exit 1
}
status=0
for other in manual bash zsh; do
  if ! diff -u "$work/help" "$work/$other" >"$work/diff"; then
    echo "--help (-) and the $other (+) list different options:"
    cat "$work/diff"
    status=1
  fi
done
exit $status
