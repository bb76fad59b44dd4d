#!/bin/sh
# Writes the COMMAND DETAILS section of fenwo-cli's manual page, for help2man's --include:
# each command's own help, as "fenwo-cli help COMMAND" prints it.
#   cli-commands-section.sh FENWO_CLI OUT
set -eu
cli=$1
out=$2
{
  echo '[COMMAND DETAILS]'
  for command in $("$cli" --help | sed -n 's/^  \([a-z-]*\): .*/\1/p'); do
    echo '.TP'
    # The synopsis as the tag, then the description; roff requests escaped.
    "$cli" help "$command" |
      sed -e '/^-q, --quiet prints no notes/d' -e '/^$/d' -e 's/\\/\\e/g' \
        -e "s/^\\([.']\\)/\\\\\\&\\1/" -e '1s/^Usage: /.B /'
  done
  echo '[SEE ALSO]'
  echo '.BR fenwo (1)'
} >"$out"
