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

while IFS= read -r f; do
    [ -f "$f" ] || continue
    [ "$f" = "$self" ] && continue
    if grep -I -n -E "$doc_refs" "$f" /dev/null; then
        fail=1
    fi
done <<< "$files"
[ $fail = 0 ] || echo "house-rules: lines above refer to the design documents"

# OCL built by splicing: a format placeholder inside text that also holds an OCL query operation,
# or such text joined with `+` to a value (a select whose quoted literal is closed around `+ key +`).
ocl_ops='allInstances|->\s*select|->\s*first'
splice="'%[0-9sd]'|'%[0-9]+'|=\s*%[0-9sd]|=\s*'%|\"\s*\+\s*[A-Za-z_(]|[A-Za-z_0-9)\]]\s*\+\s*(QStringLiteral\()?\""
while IFS= read -r f; do
    case "$f" in
    *.cpp | *.h | *.hpp | *.cc) ;;
    *) continue ;;
    esac
    [ -f "$f" ] || continue
    if grep -n -P "($ocl_ops).*($splice)|($splice).*($ocl_ops)" "$f" /dev/null; then
        echo "house-rules: the lines above splice values into OCL text; pass them as OCL variables"
        fail=1
    fi
done <<< "$files"

exit $fail
