#!/bin/sh
# Stands in for a browser under Wine (see DesktopShellUnderWine in
# launch_test.cpp): records the address it was given beside itself.
printf '%s\n' "$1" >> "$(dirname "$0")/record_page.log"
