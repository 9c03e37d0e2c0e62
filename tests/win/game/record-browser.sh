#!/bin/sh
# Stands in for the user's default browser in the game window's tests: the
# shell hands it the URL to open, and it writes that URL down beside itself.
printf '%s\n' "$1" >>"$(dirname "$0")/opened-urls.txt"
