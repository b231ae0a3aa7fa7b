#!/bin/sh
# The layering check on small source trees: what it lets through, and each kind of breach
# reported by file and line.
#   check_layers_test.sh CHECK_LAYERS_SCRIPT
set -eu
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
status=0

put() {  # put PATH LINE...: a source file with these lines
    mkdir -p "$tree/src/$(dirname "$1")"
    file=$tree/src/$1
    shift
    printf '%s\n' "$@" >"$file"
}

# Includes that follow the layering, a system header with a folder, and a front end that is not
# in the table by name.
put console/text.cpp '#include "console/text.h"' '#include "platform/platform.h"' '#include <sys/stat.h>'
put console/text.h '#pragma once'
put platform/platform.h '#include "common/cp437.h"'
put common/cp437.h '#pragma once'
put services/random.cpp '#include "console/text.h"'
put program/program.cpp '#include "services/random.h"' '#include "menus/menus.h"'
put menus/menus.h '#pragma once'
put frontends/common/run.cpp '#include "program/program.h"'
put frontends/web/page.cpp '#include "frontends/common/run.h"' '#include "platform/platform.h"'
put main.cpp '#include "frontends/web/page.h"'
if ! out=$("$check" "$tree" 2>&1); then
    echo "a tree that follows the layering was refused:"
    echo "$out"
    status=1
fi

# Each breach: upwards, sideways between screens, from the common front-end part into one front
# end, and a folder the table does not know.
put console/text.cpp '#include "console/text.h"' '' '  #  include "services/random.h"'
put menus/menus.h '#pragma once' '#include <reader/reader.h>'
put frontends/common/run.cpp '#include "program/program.h"' '#include "frontends/web/page.h"'
put gadgets/gadget.cpp '#include "platform/platform.h"'
expected="src/console/text.cpp:3: 'console' may not include services/random.h ('services' is not below it)
src/frontends/common/run.cpp:2: 'frontends/common' may not include frontends/web/page.h ('frontends/web' is not below it)
src/gadgets/gadget.cpp: folder 'gadgets' has no place in the layering table of check_layers.sh
src/menus/menus.h:2: 'menus' may not include reader/reader.h ('reader' is not below it)"
mkdir -p "$tree/src/reader"
if out=$("$check" "$tree" 2>&1); then
    echo "breaches of the layering passed the check"
    status=1
elif [ "$out" != "$expected" ]; then
    echo "the check reported:"
    echo "$out"
    echo "instead of:"
    echo "$expected"
    status=1
fi
exit $status
