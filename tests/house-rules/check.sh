#!/usr/bin/env bash
# Fails when a file of the project, or its name, points at the design documents by their file or
# section names, or when C++ code splices a value into OCL text instead of passing a variable.
set -uo pipefail
root=${1:-.}
cd "$root" || exit 2
self="tests/house-rules/check.sh"

# Patterns are written so that this file does not match them itself.
doc_refs='pie[c]e-[0-9]{2}|shared/[s]pec|\bP[a]rt [0-9]+\.[0-9]+\b|\bP[a]rts [0-9]+\.[0-9]+'
fail=0

files=$(git ls-files --cached --others --exclude-standard 2>/dev/null || find . -type f -not -path './build*' -not -path './.git/*')

if echo "$files" | grep -E "$doc_refs" | grep -v -x "$self"; then
    echo "house-rules: file names above refer to the design documents"
    fail=1
fi

# One grep per rule over every file (xargs batches them): a process per file made this check the
# slowest test of the suite.
existing=$(while IFS= read -r f; do [ -f "$f" ] && [ "$f" != "$self" ] && printf '%s\n' "$f"; done <<< "$files")
sources=$(echo "$existing" | grep -E '\.(cpp|h|hpp|cc)$')
# Runs grep with the options over the listed files (one per line) and prints the matching lines as
# "file:line:text". Callers test the output (`| grep .`), not the status: xargs answers 123 whenever
# one of its batches matched nothing.
grep_files() {
    local list=$1
    shift
    [ -n "$list" ] || return 0
    printf '%s\n' "$list" | xargs -d '\n' grep -H "$@"
}
if grep_files "$existing" -I -n -E "$doc_refs" | grep .; then
    fail=1
fi
[ $fail = 0 ] || echo "house-rules: lines above refer to the design documents"

# OCL built by splicing: a format placeholder inside text that also holds an OCL query operation,
# or such text joined with `+` to a value (a select whose quoted literal is closed around `+ key +`).
ocl_ops='allInstances|->\s*select|->\s*first'
splice="'%[0-9sd]'|'%[0-9]+'|=\s*%[0-9sd]|=\s*'%|\"\s*\+\s*[A-Za-z_(]|[A-Za-z_0-9)\]]\s*\+\s*(QStringLiteral\()?\""
# The build cache leaves Qt's test-folder defines out of its hash (scripts/build): nothing may read them.
qt_test_dirs='QFINDTESTDATA|QTEST_(APPLESS_|GUILESS_)?MAIN|QT_TESTCASE_(BUILD|SOURCE)DIR'
if grep_files "$sources" -n -P "($ocl_ops).*($splice)|($splice).*($ocl_ops)" | grep .; then
    echo "house-rules: the lines above splice values into OCL text; pass them as OCL variables"
    fail=1
fi
if grep_files "$sources" -n -E "$qt_test_dirs" | grep .; then
    echo "house-rules: the lines above read Qt's test folders, which the build cache ignores"
    fail=1
fi

# One-way layers of the catalogue program (Client/README.md): a file includes only its own layer and
# the layers below it; the window folders reach one another only through the window-services table
# and the slot headers (*Slots.h). A folder of Client/ that no layer names fails too, so that a new
# folder is given its place.
layer_report=$(grep_files "$(echo "$sources" | grep -E '^Client/.*\.(h|cpp)$')" -n -E \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]+"Client/' | awk -F: '
function layer(path,    n, p) {
    n = split(path, p, "/")
    if (p[2] == "base") return 0
    if (p[2] == "core") {
        if (n > 3 && p[3] ~ /^(space|upgrade|journal|multiuser|settings)$/) return 2
        return -1
    }
    if (p[2] == "model") return 1
    if (p[2] == "ui") return 3
    if (p[2] ~ /^(catalogue|reference|search|tools|automation)$/) return 4
    if (p[2] ~ /^(app|plugins)$/) return 5
    return -1
}
function folder(path,    p) { split(path, p, "/"); return p[2] }
{
    file = $1; line = $2
    text = $0; sub(/^[^:]*:[^:]*:/, "", text)
    target = text; sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
    from = layer(file); to = layer(target)
    if (from < 0) { printf "%s:%s: the folder of this file belongs to no layer\n", file, line; next }
    if (to < 0) { printf "%s:%s: includes %s, whose folder belongs to no layer\n", file, line, target; next }
    if (to > from) {
        printf "%s:%s: includes %s from a higher layer\n", file, line, target
    } else if (to == 4 && from == 4 && folder(file) != folder(target) &&
               target !~ /Slots\.h$/ && target !~ /\/ClientServices\.h$/) {
        printf "%s:%s: includes %s from another window folder; go through a slot header\n", file, line, target
    }
}')
if [ -n "$layer_report" ]; then
    echo "$layer_report"
    echo "house-rules: the includes above go against the layers of the catalogue program"
    fail=1
fi

exit $fail
