#!/usr/bin/env python3
"""Where a database error may end: every catch clause of the program, the client library and the platform.

Each catch clause is one of:
  rethrows  its body throws (the same error or another), or keeps the error to throw it later;
  tells     its body hands the error to the application's handler or a command's failure message, shows
            a message, gives a client its error code, or passes the error's text on to its caller;
  swallows  anything else: the error ends there (a trace or a log line at most, whatever the helper that
            writes it is called: one whose name says trace or log, traceFailure, logFailure, LogFatalTo).

A swallowing catch is a decision someone wrote down: it has a row in swallowing-catches.tsv, its key
and one line saying why. The check fails on
  - a swallowing catch without a row (a new swallow, or one whose key changed);
  - a row whose catch no longer exists or no longer swallows;
  - a swallowing catch that can end a database error's way up (Client/README.md, "Database errors").
    It can when it names a database error (SqlError, PersistenceError, SaveError,
    EEarlierChangesNotSaved, ESQLDirectError, EDatabaseConnectionError), or when it takes every error
    (`...`, std::exception, std::runtime_error) in a folder that reaches the database, unless an
    earlier catch of the same try takes the database errors first and does not swallow them.
    The folders that cannot reach the database (they link neither platform/sql nor the object system
    nor the catalogue program) are listed in NO_DATABASE below.

The key of a catch is stable under line moves: "file|function|caught type|n", n counting the catches
of that type in that function from 1. The function is the outermost function around the catch (a
lambda's catch belongs to the function that holds the lambda).

Usage: catches.py ROOT           check (exit 1 with the findings)
       catches.py ROOT --list    print every swallowing catch as a table row (for writing the table)
"""
import os
import re
import sys

FOLDERS = ("Client", "nuvrelclient", "platform")
TABLE = "tests/house-rules/swallowing-catches.tsv"

# Folders whose code reaches no database: the client library talks to the catalogue program over the
# bus only, the rich-text, automation-bus and system helpers link no database code.
NO_DATABASE = ("nuvrelclient/", "platform/richtext/", "platform/automation/", "platform/system/",
               "platform/trelmo/")

DATABASE_TYPES = re.compile(r"\b(SqlError|PersistenceError|SaveError|EEarlierChangesNotSaved|"
                            r"ESQLDirectError|EDatabaseConnectionError)\b")
BROAD_TYPES = re.compile(r"^(\.\.\.|(const\s+)?(std::)?(exception|runtime_error)\s*&?\s*\w*)$")

# Calls that tell the error: the application's handler, a command's failure message, a message box,
# the automation request's error answer, the unattended run's errors file. A log file is no one told.
TELLING_CALLS = re.compile(
    r"\b(ShowCommandFailure|HandleApplicationException|HandleException|ShowError|ShowException|"
    r"QMessageBox|MessageDlg|MessageBox|ShowMessage|ErrorBox|ShowErrorMessage|TellFailure|"
    r"TellReadFailure|TellLater|reportReadFailure|ToolListUnread|SetRequestError|SetError|setError|Fatal|Fail|ReportError|"
    r"HandleLostConnection|NotifyError|ShowStatus|ShowWarning|WarningBox|InformationBox|"
    r"QCoreApplication::exit|qFatal|abort|std::terminate|failFromException|failWith|currentExceptionInfo)"
    r"\s*\(")
RETHROWS = re.compile(r"\bthrow\b|\brethrow_exception\b|\bcurrent_exception\b|\bthrow_with_nested\b")
# A trace or a log line: these alone do not tell anyone, however the helper that writes it is called. A call
# is a trace when its function's name has the word "trace" or "log" in it (traceFailure, TraceLine,
# logFailure, LogFatalTo: split at capitals and underscores, so a dialog, a login or a catalogue is no log),
# or when it is one of Qt's message macros or a helper below that writes to a trace under another name.
# Calls are blanked with their arguments, stream statements to the end of the statement.
TRACE_WORDS = ("trace", "log")
# Writes only to the trace though its name says nothing of it.
TRACE_HELPERS = ("qWarning", "qDebug", "qCritical", "qInfo", "note")
# Named after a trace or a log but doing more: the unattended upgrade's errors file, the undo log, a log's
# folder or file chosen, a log level set, a session logged out, a logarithm.
NOT_TRACES = ("SaveUpgradeTrace", "UndoLog", "undoLog", "GetLogFolder", "SelectLogFile", "InitLog", "TLogOut",
              "log10", "SetTracer", "setTrace", "GetTracer", "Q_LOGGING_CATEGORY")
CALL = re.compile(r"\b([A-Za-z_]\w*)\s*\(")
TRACE_STREAM = re.compile(r"\b(qWarning|qDebug|qCritical|qInfo)\s*\(\s*\)[^;]*;")


def name_words(name):
    return [w.lower() for w in re.findall(r"[A-Z]+(?![a-z])|[A-Z]?[a-z]+|[0-9]+", name)]


def is_trace_call(name):
    if name in NOT_TRACES:
        return False
    return name in TRACE_HELPERS or any(w in TRACE_WORDS for w in name_words(name))


def without_traces(body):
    out = TRACE_STREAM.sub(lambda m: " " * len(m.group(0)), body)
    for m in reversed([m for m in CALL.finditer(out) if is_trace_call(m.group(1))]):
        end = matching(out, m.end() - 1, "(", ")")
        out = out[:m.start()] + " " * (end + 1 - m.start()) + out[end + 1:]
    return out


LEXEMES = re.compile(
    r'(?P<raw>\b(?:u8|u|U|L)?R"(?P<delim>[^(\s"]{0,16})\((?:.|\n)*?\)(?P=delim)")'
    r'|(?P<line>//[^\n]*)'
    r'|(?P<block>/\*(?:.|\n)*?(?:\*/|\Z))'
    r'|(?P<pre>^[ \t]*#(?:[^\n]|\\\n)*)'
    r'|(?P<str>"(?:[^"\\\n]|\\.)*")'
    r"|(?P<chr>(?<![\w.])'(?:[^'\\\n]|\\.)*')",
    re.MULTILINE)


def strip_code(text):
    """Comments, string and character literals and preprocessor lines become blanks; newlines stay, so
    positions and line numbers are those of the file. A digit separator (1'000) is no character literal."""
    def blank(m):
        s = m.group(0)
        if m.lastgroup in ("str", "chr", "raw"):
            q = s.index('"' if m.lastgroup != "chr" else "'")
            return s[:q + 1] + re.sub(r"[^\n]", " ", s[q + 1:-1]) + s[-1]
        return re.sub(r"[^\n]", " ", s)
    return LEXEMES.sub(blank, text)


def matching(code, i, open_c, close_c):
    depth = 0
    for k in range(i, len(code)):
        if code[k] == open_c:
            depth += 1
        elif code[k] == close_c:
            depth -= 1
            if depth == 0:
                return k
    return len(code) - 1


CONTROL = {"if", "for", "while", "switch", "catch", "do", "else", "try", "return", "sizeof", "decltype",
           "alignof", "noexcept", "static_assert", "operator"}


def function_blocks(code):
    """(start, end, name) of every outermost function body: a block whose header is a call-like
    signature and whose enclosing blocks are namespaces, classes or extern blocks only."""
    blocks = []
    stack = []  # (kind, start)
    header_start = 0
    i, n = 0, len(code)
    while i < n:
        c = code[i]
        if c in ";}":
            if c == "}" and stack:
                kind, start, name = stack.pop()
                if kind == "function":
                    blocks.append((start, i, name))
            header_start = i + 1
        elif c == "{":
            header = code[header_start:i]
            inside_function = any(k == "function" for k, _, _ in stack)
            kind = "other"
            name = ""
            if not inside_function:
                h = " ".join(header.split())
                if re.search(r"\b(namespace|extern\s*$)", h) or re.match(r"^extern\s", h):
                    kind = "namespace"
                elif re.search(r"\b(class|struct|union|enum)\b[^()]*$", h) and "(" not in h.split(":")[0]:
                    kind = "class"
                elif "(" in h:
                    sig = h
                    # Drop a constructor's member initialisers: "X::X(a) : b_(a), c_{d}".
                    m = re.match(r"^(.*?\))\s*(const\s*)?(noexcept\s*)?:\s*[\w:]+\s*[({]", sig)
                    if m:
                        sig = m.group(1)
                    m = re.search(r"([~\w:]+(?:operator\s*[^\s(]+)?)\s*\(", sig)
                    if m and m.group(1).split("::")[-1] not in CONTROL and not h.rstrip().endswith("="):
                        kind = "function"
                        name = m.group(1)
                        # "T X::Y(...)": keep the qualified name, without the namespace of the file.
                elif h.endswith("=") or h.endswith(","):
                    kind = "other"
            stack.append((kind, i, name))
            header_start = i + 1
        i += 1
    return blocks


def enclosing_function(blocks, pos):
    for start, end, name in blocks:
        if start < pos < end:
            return name
    return "<file>"


def try_of(code, catch_pos):
    """The try block that the catch at catch_pos belongs to: (try body start, end) and the positions of
    the catches before this one, walking back over sibling catch clauses."""
    siblings = []
    k = catch_pos
    while True:
        j = k - 1
        while j >= 0 and code[j].isspace():
            j -= 1
        if j < 0 or code[j] != "}":
            return None, siblings
        # Find the matching open brace of the block that ends at j.
        depth = 0
        o = j
        while o >= 0:
            if code[o] == "}":
                depth += 1
            elif code[o] == "{":
                depth -= 1
                if depth == 0:
                    break
            o -= 1
        before = code[:o].rstrip()
        if before.endswith("try"):
            return (o, j), siblings
        m = re.search(r"\bcatch\s*\($", before[: before.rfind("(") + 1]) if before.endswith(")") else None
        if before.endswith(")"):
            p = before.rfind(")")
            # Walk back to the matching "(".
            depth = 0
            q = p
            while q >= 0:
                if before[q] == ")":
                    depth += 1
                elif before[q] == "(":
                    depth -= 1
                    if depth == 0:
                        break
                q -= 1
            head = before[:q].rstrip()
            if head.endswith("catch"):
                cpos = len(head) - 5
                siblings.insert(0, cpos)
                k = cpos
                continue
        return None, siblings


def catch_clause(code, pos):
    """(caught type text, body start, body end) of the catch keyword at pos."""
    p = code.index("(", pos)
    q = matching(code, p, "(", ")")
    caught = " ".join(code[p + 1:q].split())
    b = code.index("{", q)
    e = matching(code, b, "{", "}")
    return caught, b, e


def caught_type(decl):
    """The type of a catch declaration, without its variable: "const std::exception& e" -> "std::exception"."""
    if decl == "...":
        return "..."
    d = re.sub(r"\bconst\b", "", decl)
    d = re.sub(r"[&*]\s*\w*\s*$", "", d).strip()
    d = re.sub(r"\s+\w+$", "", d) if re.search(r"[\w>]\s+\w+$", d) else d
    return " ".join(d.split())


def variable_of(decl):
    m = re.search(r"[&*\s](\w+)\s*$", decl)
    return m.group(1) if m and decl != "..." else None


def without_conditions(body):
    """The body without the conditions of its if, while and switch: an error looked at to decide is not
    handed on."""
    out = body
    for m in reversed(list(re.finditer(r"\b(if|while|switch)\s*\(", body))):
        end = matching(body, m.end() - 1, "(", ")")
        out = out[:m.start()] + " " * (end + 1 - m.start()) + out[end + 1:]
    return out


def classify(decl, body):
    if RETHROWS.search(body):
        return "rethrows"
    if TELLING_CALLS.search(without_traces(body)):
        return "tells"
    var = variable_of(decl)
    if var:
        rest = without_conditions(without_traces(body))
        # The error's text or the error itself handed on: kept for the caller, returned, passed to a call.
        if re.search(r"\b%s\s*\.\s*(what|message|Message|text|Text|code|Code)\s*\(" % var, rest) or \
                re.search(r"[(,]\s*%s\s*[,)]" % var, rest) or re.search(r"=\s*%s\s*;" % var, rest):
            return "tells"
    return "swallows"


def is_database_type(t):
    return bool(DATABASE_TYPES.search(t))


def is_broad(t):
    return t in ("...", "std::exception", "exception", "std::runtime_error", "runtime_error")


def scan(root):
    found = []
    for folder in FOLDERS:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for f in sorted(files):
                if not f.endswith((".cpp", ".h", ".hpp", ".cc")):
                    continue
                path = os.path.join(base, f)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as fh:
                    text = fh.read()
                if "catch" not in text:
                    continue
                code = strip_code(text)
                blocks = function_blocks(code)
                counts = {}
                for m in re.finditer(r"\bcatch\s*\(", code):
                    decl, b, e = catch_clause(code, m.start())
                    t = caught_type(decl)
                    kind = classify(decl, code[b + 1:e])
                    span, siblings = try_of(code, m.start())
                    if span and re.fullmatch(r"\s*std::rethrow_exception\s*\([^;]*\)\s*;\s*",
                                             code[span[0] + 1:span[1]]):
                        # The error is already on its way (kept by the caller): the catch only looks at it.
                        kind = "inspects"
                    function = enclosing_function(blocks, m.start())
                    n = counts[(function, t)] = counts.get((function, t), 0) + 1
                    key = "%s|%s|%s|%d" % (rel, function, t, n)
                    line = code.count("\n", 0, m.start()) + 1
                    database_first = False
                    for s in siblings:
                        sdecl, sb, se = catch_clause(code, s)
                        if is_database_type(caught_type(sdecl)) and classify(sdecl, code[sb + 1:se]) != "swallows":
                            database_first = True
                    found.append(dict(key=key, file=rel, line=line, type=t, kind=kind,
                                      database_first=database_first, function=function))
    return found


def can_end_database_error(c):
    if is_database_type(c["type"]):
        return True
    if is_broad(c["type"]):
        if c["file"].startswith(NO_DATABASE):
            return False
        return not c["database_first"]
    return False


TAGS = ("narrow", "destructor", "state", "open")


def read_table(root):
    rows, bad = {}, []
    with open(os.path.join(root, TABLE), encoding="utf-8") as fh:
        for number, line in enumerate(fh, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) != 3 or parts[1] not in TAGS or not parts[2].strip():
                bad.append("%s:%d: a row is \"key<TAB>%s<TAB>reason\"" % (TABLE, number, "|".join(TAGS)))
                continue
            if parts[0] in rows:
                bad.append("%s:%d: a second row for %s" % (TABLE, number, parts[0]))
            rows[parts[0]] = (number, parts[1], parts[2].strip())
    return rows, bad


def row_findings(c, tag):
    """What is wrong with the row's tag for the catch, if anything."""
    database = can_end_database_error(c)
    where = "%s:%d: catch (%s)" % (c["file"], c["line"], c["type"])
    if tag == "narrow" and database:
        return ["%s swallows and can end a database error's way up (its row says narrow): let the database "
                "error go up, or catch only the error meant" % where]
    if tag == "destructor" and "~" not in c["function"]:
        return ["%s is not in a destructor (its row says destructor)" % where]
    if tag in ("state", "open") and not database:
        return ["%s no longer takes a database error: its row is narrow now, with the reason" % where]
    if tag == "open" and is_database_type(c["type"]):
        return ["%s names a database error and swallows it: let it go up, or say in the row which state "
                "the caller tells (state)" % where]
    return []


SELF_CHECK = r'''
// catch (...) { } in a comment
/* catch (const std::exception&) {} in a block comment */
namespace n {
struct S {
    int Inline() {
        try { f(); } catch (const EXMLError&) { return 0; }
        return 1;
    }
};
void Outer() {
    const char* text = "catch (...) { }";
    const char* raw = R"x(catch (...) {})x";
    char quote = '"';
    auto lambda = [] {
        try { g(); } catch (const std::exception& e) { if (e.what()[0] == '}') { trace(1); } }
    };
    try { h(); } catch (const platform::sql::SqlError&) { throw; } catch (...) { }
}
S::~S() { try { h(); } catch (...) { } }
void Traced() {
    try { f(); } catch (const std::exception& e) { traceFailure(nullptr, QString(), e); return; }
    try { f(); } catch (const std::exception& e) { logFailure("f", e); }
    try { f(); } catch (const std::exception& e) { LogFatalTo(ExceptionMessage(e)); }
    try { f(); } catch (const std::exception& e) { keepForDialog(e); }
    try { f(); } catch (const std::exception& e) { SaveUpgradeTrace(e); }
}
} // namespace n
'''
SELF_EXPECTED = [
    ("Inline", "EXMLError", "swallows"),
    ("Outer", "std::exception", "swallows"),
    ("Outer", "platform::sql::SqlError", "rethrows"),
    ("Outer", "...", "swallows"),
    ("S::~S", "...", "swallows"),
    ("Traced", "std::exception", "swallows"),
    ("Traced", "std::exception", "swallows"),
    ("Traced", "std::exception", "swallows"),
    ("Traced", "std::exception", "tells"),
    ("Traced", "std::exception", "tells"),
]


def self_check():
    """The scanner reads a small text with the traps of C++ text (comments, strings, a raw string, a brace
    in a character literal, a lambda, an inline member, a destructor) as a reader would, and takes an error
    handed to a trace or log helper, whatever its name, for no error told."""
    code = strip_code(SELF_CHECK)
    blocks = function_blocks(code)
    got = []
    for m in re.finditer(r"\bcatch\s*\(", code):
        decl, b, e = catch_clause(code, m.start())
        got.append((enclosing_function(blocks, m.start()), caught_type(decl), classify(decl, code[b + 1:e])))
    return got == SELF_EXPECTED, got


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    ok, got = self_check()
    if not ok:
        print("catches: the scanner misreads its own sample: %s" % got)
        return 1
    catches = scan(root)
    swallowing = [c for c in catches if c["kind"] == "swallows"]
    if "--list" in sys.argv[2:]:
        for c in swallowing:
            print("%s\t%s\t" % (c["key"], "open" if can_end_database_error(c) else "narrow"))
        return 0
    rows, failures = read_table(root)
    keys = set()
    for c in swallowing:
        keys.add(c["key"])
        if c["key"] not in rows:
            failures.append("%s:%d: catch (%s) swallows the error and has no row in %s (key: %s)"
                            % (c["file"], c["line"], c["type"], TABLE, c["key"]))
            if can_end_database_error(c):
                failures.append("%s:%d: ... and it can end a database error's way up: let the database "
                                "error go up, or catch only the error meant" % (c["file"], c["line"]))
            continue
        failures += row_findings(c, rows[c["key"]][1])
    for key, (number, _, _) in rows.items():
        if key not in keys:
            failures.append("%s:%d: no swallowing catch has the key %s (gone, moved to another function, or "
                            "it no longer swallows): drop or rename the row" % (TABLE, number, key))
    for f in failures:
        print(f)
    if failures:
        print("catches: %d finding(s); the rule is in Client/README.md, \"Database errors\"" % len(failures))
        return 1
    tags = {}
    for _, tag, _ in rows.values():
        tags[tag] = tags.get(tag, 0) + 1
    print("catches: %d catch clauses, %d swallowing, each with its row (%s)"
          % (len(catches), len(swallowing), ", ".join("%s %d" % (t, tags.get(t, 0)) for t in TAGS)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
