#!/bin/sh
# Prints the name of the program listening on TCP port $1, or nothing.
case "$1" in
  ''|*[!0-9]*) exit 0 ;;
esac
ss -Htlnp "sport = :$1" 2>/dev/null | sed -n 's/.*users:(("\([^"]*\)".*/\1/p' | head -n 1
