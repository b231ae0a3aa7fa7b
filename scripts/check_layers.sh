#!/bin/sh
# Checks that every include under src/ follows the layering: each folder may include its own
# headers and those of the folders listed for it below, never a folder above it or beside it.
# Prints each offending include as FILE:LINE and fails; a folder missing from the table fails
# too, so a new one gets its place before it gets code.
#
#   scripts/check_layers.sh [SOURCE_ROOT]    (default: the checkout this script is in)
set -eu
root=${1:-"$(dirname "$0")/.."}
cd "$root/src"

# The folders each folder may include, top of the program first. "main" is src/main.cpp; a front
# end's folder is frontends/<name>, and frontends/* stands for every front end but the common part
# that has no line of its own. The export reads the issue from the compiled-in content and the
# program's text palette, below it; the front ends that run the program see only the machine.
table='
main:             frontends/* frontends/common platform common
frontends/common: program platform common
frontends/export: frontends/common content console platform common
frontends/*:      frontends/common platform common
program:          menus reader pictures services console pointer content platform common
menus:            services console pointer content platform common
reader:           services console pointer content platform common
pictures:         services console pointer content platform common
services:         console pointer content platform common
console:          platform common
pointer:          platform common
platform:         common
content:
common:
'

# Project headers are included by their path from src/ ("console/text.h"); an include whose first
# folder is not one of src/'s is a system header such as <sys/stat.h>.
folders=$(find . -mindepth 1 -maxdepth 1 -type d | sed 's|^\./||' | tr '\n' ' ')

found=$(find . -type f \( -name '*.cpp' -o -name '*.h' \) | sed 's|^\./||' | LC_ALL=C sort |
    xargs awk -v table="$table" -v folders="$folders" '
    # The folder a path under src/ belongs to: its first component, two for the front ends.
    function unit_of(path,    parts, n) {
        n = split(path, parts, "/")
        if (n == 1) return "main"
        if (parts[1] == "frontends" && n > 2) return "frontends/" parts[2]
        return parts[1]
    }
    function entry_of(unit) {
        if (unit in allowed) return unit
        if (unit ~ /^frontends\// && unit != "frontends/common") return "frontends/*"
        return ""
    }
    function permits(unit, target,    list, n, i) {
        if (unit == target) return 1
        n = split(allowed[entry_of(unit)], list, " ")
        for (i = 1; i <= n; ++i) {
            if (list[i] == target) return 1
            if (list[i] == "frontends/*" && target ~ /^frontends\// && target != "frontends/common")
                return 1
        }
        return 0
    }
    BEGIN {
        n = split(table, rows, "\n")
        for (i = 1; i <= n; ++i) {
            if (rows[i] !~ /:/) continue
            key = rows[i]; sub(/:.*/, "", key)
            value = rows[i]; sub(/^[^:]*:/, "", value)
            allowed[key] = value
        }
        n = split(folders, names, " ")
        for (i = 1; i <= n; ++i) isFolder[names[i]] = 1
    }
    FNR == 1 {
        unit = unit_of(FILENAME)
        known = entry_of(unit) != ""
        if (!known) print "src/" FILENAME ": folder \047" unit "\047 has no place in the layering table of check_layers.sh"
    }
    known && /^[ \t]*#[ \t]*include[ \t]*["<][A-Za-z0-9_]+\// {
        path = $0
        sub(/^[^"<]*["<]/, "", path)
        sub(/[">].*/, "", path)
        first = path; sub(/\/.*/, "", first)
        if (!(first in isFolder)) next
        target = unit_of(path)
        if (!permits(unit, target))
            print "src/" FILENAME ":" FNR ": \047" unit "\047 may not include " path " (\047" target "\047 is not below it)"
    }')
if [ -n "$found" ]; then
    echo "$found" >&2
    exit 1
fi
