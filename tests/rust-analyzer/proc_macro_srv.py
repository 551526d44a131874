#!/usr/bin/env python3
"""Loads the derive into rust-analyzer's proc-macro server and expands one
declaration with it.

rust-analyzer does not run proc-macros itself: it hands them to
`rust-analyzer-proc-macro-srv`, which the Rust toolchain ships in
`<sysroot>/libexec`, and which loads the macro's dynamic library built by
the same toolchain. This script talks to that server the way the IDE does
(one JSON request per line, tokens in the server's flat encoding) and checks
that it lists the `Error` derive and returns its expansion.

    python3 tests/rust-analyzer/proc_macro_srv.py [LIBQUARVEL_IMPL.so]

Without an argument it builds `quarvel_impl` with cargo and uses the
library cargo reports. The server's protocol is an unstable detail of the
toolchain (this script speaks API version 6, in token-id span mode), so this
is a manual check, not part of the test suite. Exit status 0 when the
expansion came back as expected.
"""

import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

ALONE, JOINT = 0, 1
INVISIBLE, PARENTHESIS, BRACE, BRACKET = 0, 1, 2, 3
LIT_STR = 5
NO_SUFFIX = 0xFFFFFFFF


def server_path():
    sysroot = subprocess.run(["rustc", "--print", "sysroot"], capture_output=True, text=True, check=True).stdout.strip()
    return os.path.join(sysroot, "libexec", "rust-analyzer-proc-macro-srv")


def built_library():
    out = subprocess.run(
        ["cargo", "build", "-p", "quarvel_impl", "--message-format=json"],
        cwd=ROOT, capture_output=True, text=True, check=True,
    ).stdout
    for line in out.splitlines():
        message = json.loads(line)
        if message.get("reason") == "compiler-artifact" and message["target"]["name"] == "quarvel_impl":
            return next(f for f in message["filenames"] if f.endswith((".so", ".dylib", ".dll")))
    raise SystemExit("cargo reported no quarvel_impl library")


# Token trees: ("ident", text) | ("punct", char, spacing) | ("lit", kind, text) | ("group", delimiter, [trees])
def ident(text):
    return ("ident", text)


def punct(char, spacing=ALONE):
    return ("punct", char, spacing)


def group(delimiter, *trees):
    return ("group", delimiter, list(trees))


def encode(trees):
    """The server's flat encoding: subtrees breadth first, leaves in tables."""
    subtrees, literals, puncts, idents, token_trees, texts = [], [], [], [], [], []

    def text(value):
        texts.append(value)
        return len(texts) - 1

    queue = []

    def enqueue(delimiter, children):
        subtrees.append([0, 0, delimiter, 0, 0])  # open span, close span, kind, first, end
        queue.append((len(subtrees) - 1, children))
        return len(subtrees) - 1

    enqueue(INVISIBLE, trees)
    position = 0
    while position < len(queue):
        index, children = queue[position]
        position += 1
        first = len(token_trees)
        token_trees.extend([0] * len(children))
        subtrees[index][3:5] = [first, len(token_trees)]
        for offset, tree in enumerate(children):
            if tree[0] == "group":
                entry = enqueue(tree[1], tree[2]) << 2
            elif tree[0] == "lit":
                literals.append([0, text(tree[2]), tree[1], NO_SUFFIX])
                entry = (len(literals) - 1) << 2 | 1
            elif tree[0] == "punct":
                puncts.append([0, ord(tree[1]), tree[2]])
                entry = (len(puncts) - 1) << 2 | 2
            else:
                idents.append([0, text(tree[1]), 0])
                entry = (len(idents) - 1) << 2 | 3
            token_trees[first + offset] = entry

    def flat(rows):
        return [value for row in rows for value in row]

    return {
        "subtree": flat(subtrees), "literal": flat(literals), "punct": flat(puncts),
        "ident": flat(idents), "token_tree": token_trees, "text": texts,
    }


def decode(tree):
    """The flat tree as Rust text, spaced like the token printer would."""
    subtrees, literals, puncts, idents = tree["subtree"], tree["literal"], tree["punct"], tree["ident"]
    token_trees, texts = tree["token_tree"], tree["text"]
    delimiters = {INVISIBLE: ("", ""), PARENTHESIS: ("(", ")"), BRACE: ("{", "}"), BRACKET: ("[", "]")}
    pieces = []

    def walk(index):
        _, _, kind, first, end = subtrees[index * 5:index * 5 + 5]
        open_, close = delimiters[kind]
        if open_:
            pieces.append((open_, False))
        for entry in token_trees[first:end]:
            tag, at = entry & 3, entry >> 2
            if tag == 0:
                walk(at)
            elif tag == 1:
                value = texts[literals[at * 4 + 1]]
                pieces.append(('"%s"' % value if literals[at * 4 + 2] == LIT_STR else value, False))
            elif tag == 2:
                pieces.append((chr(puncts[at * 3 + 1]), puncts[at * 3 + 2] == JOINT))
            else:
                pieces.append((texts[idents[at * 3 + 1]], False))
        if close:
            pieces.append((close, False))

    walk(0)
    out = ""
    glue = True
    for piece, joint in pieces:
        out += piece if glue else " " + piece
        glue = joint
    return out


def main():
    library = sys.argv[1] if len(sys.argv) > 1 else built_library()
    # #[error("bad {0}")] pub struct Bad(pub u8);
    declaration = [
        punct("#"), group(BRACKET, ident("error"), group(PARENTHESIS, ("lit", LIT_STR, "bad {0}"))),
        ident("pub"), ident("struct"), ident("Bad"), group(PARENTHESIS, ident("pub"), ident("u8")), punct(";"),
    ]
    spans = {"serialize": False, "def_site": 0, "call_site": 0, "mixed_site": 0}
    requests = [
        {"ApiVersionCheck": {}},
        {"ListMacros": {"dylib_path": library}},
        {"ExpandMacro": {
            "lib": library, "env": [], "current_dir": None, "macro_body": encode(declaration),
            "macro_name": "Error", "attributes": None, "has_global_spans": spans, "span_data_table": [],
        }},
    ]
    environment = dict(os.environ, RUST_ANALYZER_INTERNALS_DO_NOT_USE="this is unstable")
    result = subprocess.run(
        [server_path()], input="".join(json.dumps(r) + "\n" for r in requests),
        capture_output=True, text=True, env=environment, timeout=60,
    )
    answers = [json.loads(line) for line in result.stdout.splitlines()]
    if len(answers) != 3:
        print(result.stderr, file=sys.stderr)
        raise SystemExit("the server answered %d of 3 requests" % len(answers))
    version, listed, expanded = answers
    print("server API version:", version["ApiVersionCheck"])
    print("macros:", listed["ListMacros"])
    tokens = expanded["ExpandMacro"]
    if "Ok" not in tokens:
        raise SystemExit("expansion failed: %s" % tokens)
    text = decode(tokens["Ok"])
    print("expansion:", text)
    expected = ["impl :: core :: error :: Error for Bad", "impl :: core :: fmt :: Display for Bad", '"bad {_0}"']
    missing = [piece for piece in expected if piece not in text]
    if listed["ListMacros"] != {"Ok": [["Error", "CustomDerive"]]} or missing:
        raise SystemExit("unexpected answer; missing: %s" % missing)
    print("ok: rust-analyzer's proc-macro server loads and expands the derive")


if __name__ == "__main__":
    main()
