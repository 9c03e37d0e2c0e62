#!/bin/sh
# Stands in for the user's default browser in the game window's tests: the
# shell hands it the URL to open, and it writes that URL down in the Wine
# prefix, which is the test run's own (or beside itself without one).
printf '%s\n' "$1" >>"${WINEPREFIX:-$(dirname "$0")}/opened-urls.txt"
