#!/usr/bin/env python3
"""Writes N error types of mixed, realistic shapes into equivalent crates.

One abstract model of the types is drawn from a seeded generator, then
rendered once per flavour:

  floor        hand-written Display / Error / From impls: what an ideal
               derive's output costs the compiler
  quarvel      #[derive(quarvel::Error)]
  derive_more  #[derive(Display, Error, From)] of derive_more 0.99
  snafu        #[derive(Snafu)] of snafu 0.7
  quick_error  the quick_error! macro of quick-error 2

Where a peer cannot express a shape (snafu has no named-field structs or
tuple variants, quick-error has no structs or generics, derive_more cannot
forward `source` for a transparent wrapper), the item or the missing impl is
hand-written in that crate, as its users would have to.

Every crate also gets examples/chains.rs, which builds every variant of every
type (the `From` ones through `From`) and prints its message and source
chain; check.py compares that output with the floor's.

Usage: gen.py --n 300 --out bench/work/n300 [--seed 7]
"""

import argparse
import os
import random

FLAVOURS = ["floor", "quarvel", "derive_more", "snafu", "quick_error"]

# Plain data fields: name, type, sample expression, format specs to pick from.
DATA_FIELDS = [
    ("path", "String", '"data/file{k}.txt".to_string()', ["", ":?"]),
    ("name", "String", '"item{k}".to_string()', ["", ":?", ":>12"]),
    ("line", "u32", "{k}", ["", ":>4", ":04"]),
    ("code", "u16", "{k}", ["", ":#x", ":#06x"]),
    ("ratio", "f64", "0.25", [":.2", ":.3", ""]),
    ("count", "usize", "{k}", ["", ":<6"]),
    ("flag", "bool", "true", [""]),
    ("id", "u64", "{k}", ["", ":08", ":x"]),
]

# Std errors with no source of their own: wrapped transparently or held as
# sources. Type, sample expression.
STD_ERRORS = [
    ("std::io::Error", "io_err()"),
    ("std::num::ParseIntError", "parse_int_err()"),
    ("std::num::ParseFloatError", "parse_float_err()"),
    ("std::str::Utf8Error", "utf8_err()"),
    ("std::fmt::Error", "std::fmt::Error"),
]

DOMAINS = ["Load", "Store", "Parse", "Net", "Auth", "Config", "Query", "Render", "Cache", "Sync"]
UNIT_NAMES = ["Closed", "Cancelled", "Empty", "Busy", "Unsupported", "Exhausted"]
UNIT_TEXT = ["connection closed", "operation cancelled", "nothing to do", "resource busy",
             "not supported here", "retries exhausted"]
FMT_NAMES = ["BadValue", "OutOfRange", "Mismatch", "Limit", "Invalid", "Unknown"]
FMT_TEXT = ["bad value", "out of range", "mismatch", "limit reached", "invalid input", "unknown entry"]

BACKTRACE = "std::backtrace::Backtrace"


class Field:
    def __init__(self, name, ty, sample, role="plain"):
        self.name = name      # None for a tuple field
        self.ty = ty
        self.sample = sample
        self.role = role      # plain | source_attr | source_named | from | backtrace


class Variant:
    def __init__(self, name, fields, tuple_=False, msg=None, transparent=False):
        self.name = name
        self.fields = fields
        self.tuple = tuple_
        self.msg = msg            # list of parts: str, ("field", index, spec), ("arg", expr, spec)
        self.transparent = transparent

    @property
    def unit(self):
        return not self.fields and not self.tuple


class Type:
    def __init__(self, name, kind, variants, generic=None):
        self.name = name
        self.kind = kind            # enum | struct | transparent | context | labeled
        self.variants = variants    # a struct has one variant named like the type
        self.generic = generic      # the concrete argument used by the samples

    @property
    def is_enum(self):
        return self.kind == "enum"


# ---------------------------------------------------------------- the model

def fmt_field(rng, k, used):
    choices = [f for f in DATA_FIELDS if f[0] not in used]
    name, ty, sample, specs = rng.choice(choices)
    used.add(name)
    return Field(name, ty, sample.format(k=k)), rng.choice(specs)


def data_message(rng, head, fields_specs, named):
    parts = [head + ":"]
    for i, (field, spec) in enumerate(fields_specs):
        sep = " " if i == 0 else ", "
        label = field.name if named else f"#{i}"
        parts.append(f"{sep}{label}=")
        parts.append(("field", i, spec))
    return parts


def leaf_variant(rng, k, j, enum_message):
    """A variant that needs no other generated type (usable in samples)."""
    kind = rng.choice(["unit", "named", "named", "tuple", "args"])
    if kind == "unit":
        i = rng.randrange(len(UNIT_NAMES))
        msg = None if enum_message else [UNIT_TEXT[i]]
        return Variant(UNIT_NAMES[i], [], msg=msg)
    if kind == "named":
        i = rng.randrange(len(FMT_NAMES))
        used = set()
        pairs = [fmt_field(rng, k + j, used) for _ in range(rng.randint(1, 3))]
        return Variant(FMT_NAMES[i], [f for f, _ in pairs],
                       msg=data_message(rng, FMT_TEXT[i], pairs, True))
    if kind == "tuple":
        used = set()
        pairs = [fmt_field(rng, k + j, used) for _ in range(2)]
        fields = [Field(None, f.ty, f.sample) for f, _ in pairs]
        return Variant("Code", fields, tuple_=True, msg=data_message(rng, "failed with", pairs, False))
    # explicit argument expressions mixed with a shorthand
    fields = [Field("name", "String", f'"entry{k}".to_string()'), Field("max", "usize", str(8 + j))]
    return Variant("TooLong", fields,
                   msg=["name too long: ", ("arg", "{name}.len()", ""), " > ", ("field", 1, "")])


def source_variant(rng, k, j, previous, std_from_used, from_used, enum_message):
    kind = rng.choice(["cause", "source_named", "from", "from", "transparent", "backtrace"])
    if kind == "transparent" and enum_message:
        kind = "cause"  # an enum-level message leaves no variant transparent
    if kind == "backtrace":
        fields = [Field("after_ms", "u64", str(100 + k)), Field("backtrace", BACKTRACE,
                                                                  "std::backtrace::Backtrace::disabled()",
                                                                  "backtrace")]
        return Variant("Timeout", fields, msg=["timed out after ", ("field", 0, ""), "ms"])
    if kind == "transparent":
        free = [e for e in STD_ERRORS if e[0] not in std_from_used]
        if free:
            ty, sample = rng.choice(free)
            std_from_used.add(ty)
            return Variant("Std", [Field(None, ty, sample, "from")], tuple_=True, transparent=True)
        kind = "cause"
    if kind == "from":
        free = [t for t in previous if t.name not in from_used]
        if free:
            prev = rng.choice(free[-20:])
            from_used.add(prev.name)
            field = Field(None, prev.name, sample_call(prev), "from")
            msg = rng.choice([["while working"], ["step failed: ", ("field", 0, "")]])
            return Variant("Inner", [field], tuple_=True, msg=msg)
        kind = "cause"
    source_ty, source_sample = pick_source(rng, previous)
    if kind == "cause":
        fields = [Field("path", "String", f'"src/mod{k}.rs".to_string()'),
                  Field("cause", source_ty, source_sample, "source_attr")]
        return Variant("Read", fields, msg=["cannot read ", ("field", 0, "")])
    fields = [Field("pos", "usize", str(k + j)), Field("source", source_ty, source_sample, "source_named")]
    return Variant("Decode", fields, msg=["decode failed at byte ", ("field", 0, "")])


def pick_source(rng, previous):
    if previous and rng.random() < 0.5:
        prev = rng.choice(previous[-20:])
        return prev.name, sample_call(prev)
    return rng.choice(STD_ERRORS[:4])


def sample_call(t):
    return f"sample_{t.name.lower()}()"


def make_enum(rng, k, previous):
    name = f"{rng.choice(DOMAINS)}Error{k}"
    enum_message = rng.random() < 0.1
    count = rng.randint(3, 8)
    variants = [leaf_variant(rng, k, 0, enum_message)]
    std_from_used, from_used = set(), set()
    for j in range(1, count):
        if rng.random() < 0.45:
            variants.append(leaf_variant(rng, k, j, enum_message))
        else:
            variants.append(source_variant(rng, k, j, previous, std_from_used, from_used, enum_message))
    dedupe_names(variants)
    t = Type(name, "enum", variants)
    # An enum-level message serves the unit variants left without one.
    t.enum_message = ["request failed"] if enum_message else None
    return t


def dedupe_names(variants):
    seen = {}
    for v in variants:
        n = seen.get(v.name, 0)
        seen[v.name] = n + 1
        if n:
            v.name = f"{v.name}{n + 1}"


def make_struct(rng, k, previous):
    name = f"{rng.choice(DOMAINS)}Failure{k}"
    used = set()
    pairs = [fmt_field(rng, k, used) for _ in range(rng.randint(1, 2))]
    fields = [f for f, _ in pairs]
    if previous and rng.random() < 0.6:
        prev = rng.choice(previous[-20:])
        fields.append(Field("source", prev.name, sample_call(prev), "source_named"))
    else:
        ty, sample = rng.choice(STD_ERRORS[:4])
        fields.append(Field("cause", ty, sample, "source_attr"))
    v = Variant(name, fields, msg=data_message(rng, "operation failed", pairs, True))
    return Type(name, "struct", [v])


def make_transparent(rng, k, previous_enums):
    prev = rng.choice(previous_enums[-20:])
    name = f"Opaque{k}"
    v = Variant(name, [Field(None, prev.name, sample_call(prev), "from")], tuple_=True, transparent=True)
    return Type(name, "transparent", [v])


def make_context(rng, k):
    name = f"Context{k}"
    fields = [Field("context", "String", f'"step {k}".to_string()'),
              Field("cause", "E", "io_err()", "source_attr")]
    v = Variant(name, fields, msg=["while doing ", ("field", 0, "")])
    return Type(name, "context", [v], generic="std::io::Error")


def make_labeled(rng, k):
    name = f"Labeled{k}"
    fields = [Field("label", "String", f'"value{k}".to_string()'), Field("value", "T", str(k))]
    v = Variant(name, fields, msg=[("field", 0, ""), ": ", ("field", 1, "")])
    return Type(name, "labeled", [v], generic="u32")


def make_model(n, seed):
    rng = random.Random(seed)
    types, enums, sources = [], [], []
    for k in range(n):
        r = rng.random()
        if r < 0.70 or not enums:
            t = make_enum(rng, k, sources)
            enums.append(t)
        elif r < 0.84:
            t = make_struct(rng, k, sources)
        elif r < 0.92:
            t = make_transparent(rng, k, enums)
        elif r < 0.96:
            t = make_context(rng, k)
        else:
            t = make_labeled(rng, k)
        types.append(t)
        # Generic types are never another type's source or From type.
        if not is_generic(t):
            sources.append(t)
    return types


def is_generic(t):
    return t.kind in ("context", "labeled")


# ------------------------------------------------------- message rendering

def quarvel_message(v):
    """`"text {path:?} {0:>4}", .name.len()` with shorthands."""
    text, args = "", []
    for p in v.msg:
        if isinstance(p, str):
            text += p
        elif p[0] == "field":
            f = v.fields[p[1]]
            member = str(p[1]) if f.name is None else f.name
            text += "{" + member + p[2] + "}"
        else:
            text += "{" + p[2] + "}"
            args.append(p[1].replace("{", ".").replace("}", ""))
    return text, args


def positional_message(v, binding):
    """`"text {:?} {:>4}", path, _0` for macros without shorthands."""
    text, args = "", []
    for p in v.msg:
        if isinstance(p, str):
            text += p
        elif p[0] == "field":
            text += "{" + p[2] + "}"
            args.append(binding(v, p[1]))
        else:
            text += "{" + p[2] + "}"
            expr = p[1]
            for i, f in enumerate(v.fields):
                if f.name:
                    expr = expr.replace("{" + f.name + "}", binding(v, i))
            args.append(expr)
    return text, args


def literal(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def fmt_call(text, args):
    return ", ".join([literal(text)] + args)


def message_of(t, v):
    if v.msg is not None:
        return v.msg
    return t.enum_message if t.is_enum else None


def with_message(t, v):
    """The variant with the enum-level message filled in, for macros that
    have no enum-level message."""
    msg = message_of(t, v)
    if msg is v.msg:
        return v
    copy = Variant(v.name, v.fields, v.tuple, msg, v.transparent)
    return copy


# ------------------------------------------------------------ the floor

def tuple_binding(i):
    return f"_{i}"


def floor_pattern(owner, v, wanted):
    """`Owner::V { a, .. }`, `Owner::V(_0, _)` or `Owner::V` binding the
    fields at the indices in `wanted`."""
    if v.unit:
        return owner
    if v.tuple:
        names = [tuple_binding(i) if i in wanted else "_" for i in range(len(v.fields))]
        return f"{owner}({', '.join(names)})"
    names = [v.fields[i].name for i in sorted(wanted)]
    rest = [] if len(names) == len(v.fields) else [".."]
    return owner + " { " + ", ".join(names + rest) + " }"


def floor_binding(v, i):
    return tuple_binding(i) if v.tuple else v.fields[i].name


def message_field_indices(msg, v):
    wanted = set()
    for p in msg:
        if isinstance(p, tuple):
            if p[0] == "field":
                wanted.add(p[1])
            else:
                wanted.update(i for i, f in enumerate(v.fields) if f.name and "{" + f.name + "}" in p[1])
    return wanted


def floor_display_expr(msg, v):
    if len(msg) == 1 and isinstance(msg[0], str):
        return f"f.write_str({literal(msg[0])})"
    text, args = positional_message(Variant(v.name, v.fields, v.tuple, msg), floor_binding)
    return f"write!(f, {fmt_call(text, args)})"


def source_index(v):
    for i, f in enumerate(v.fields):
        if f.role in ("source_attr", "source_named", "from"):
            return i
    return None


def backtrace_index(v):
    for i, f in enumerate(v.fields):
        if f.role == "backtrace":
            return i
    return None


def generics_of(t):
    if t.kind == "context":
        return "<E>", "<E>"
    if t.kind == "labeled":
        return "<T>", "<T>"
    return "", ""


def field_decl(f, attrs="", vis="pub "):
    if f.name is None:
        return f"{attrs}{vis}{f.ty}"
    return f"{attrs}{vis}{f.name}: {f.ty}"


def plain_decl(t, attrs_of_type, attrs_of_variant, attrs_of_field, derives, vis_fields=True):
    """The type's declaration with per-flavour attributes."""
    params, _ = generics_of(t)
    lines = [f"#[derive({derives})]"] + attrs_of_type(t)
    if t.is_enum:
        lines.append(f"pub enum {t.name} {{")
        for v in t.variants:
            for a in attrs_of_variant(t, v):
                lines.append("    " + a)
            if v.unit:
                lines.append(f"    {v.name},")
            elif v.tuple:
                fields = ", ".join(field_decl(f, attrs_of_field(t, v, f), "") for f in v.fields)
                lines.append(f"    {v.name}({fields}),")
            else:
                fields = ", ".join(field_decl(f, attrs_of_field(t, v, f), "") for f in v.fields)
                lines.append(f"    {v.name} {{ {fields} }},")
        lines.append("}")
        return lines
    v = t.variants[0]
    vis = "pub " if vis_fields else ""
    fields = ", ".join(field_decl(f, attrs_of_field(t, v, f), vis) for f in v.fields)
    if v.tuple:
        lines.append(f"pub struct {t.name}{params}({fields});")
    else:
        lines.append(f"pub struct {t.name}{params} {{ {fields} }}")
    return lines


def floor_impls(t):
    """Hand-written Display, Error and From impls of one type."""
    params, args = generics_of(t)
    display_bounds = {"context": "<E>", "labeled": "<T: fmt::Display>"}.get(t.kind, "")
    error_bounds = {"context": "<E: StdError + 'static>", "labeled": "<T: fmt::Display + fmt::Debug>"}.get(t.kind, "")
    out = [f"impl{display_bounds} fmt::Display for {t.name}{args} {{",
           "    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {"]
    out += ["        " + l for l in floor_display_body(t)]
    out += ["    }", "}"]
    out.append(f"impl{error_bounds} StdError for {t.name}{args} {{")
    out += ["    " + l for l in floor_source_fn(t)]
    out += ["    " + l for l in floor_provide_fn(t)]
    out.append("}")
    out += floor_from_impls(t)
    return out


def floor_display_body(t):
    if not t.is_enum:
        v = t.variants[0]
        if v.transparent:
            return ["fmt::Display::fmt(&self.0, f)"]
        wanted = message_field_indices(v.msg, v)
        names = [v.fields[i].name for i in sorted(wanted)]
        rest = [] if len(names) == len(v.fields) else [".."]
        return [f"let Self {{ {', '.join(names + rest)} }} = self;", floor_display_expr(v.msg, v)]
    lines = ["match self {"]
    for v in t.variants:
        owner = f"Self::{v.name}"
        if v.transparent:
            lines.append(f"    {owner}(_0) => fmt::Display::fmt(_0, f),")
            continue
        msg = message_of(t, v)
        wanted = message_field_indices(msg, v)
        lines.append(f"    {floor_pattern(owner, v, wanted)} => {floor_display_expr(msg, v)},")
    lines.append("}")
    return lines


def floor_source_fn(t):
    head = "fn source(&self) -> Option<&(dyn StdError + 'static)> {"
    if not t.is_enum:
        v = t.variants[0]
        i = source_index(v)
        if i is None:
            return []
        member = "0" if v.tuple else v.fields[i].name
        body = f"self.{member}.source()" if v.transparent else f"Some(&self.{member})"
        return [head, "    " + body, "}"]
    arms = []
    for v in t.variants:
        i = source_index(v)
        if i is None:
            continue
        pattern = floor_pattern(f"Self::{v.name}", v, {i})
        binding = floor_binding(v, i)
        body = f"{binding}.source()" if v.transparent else f"Some({binding})"
        arms.append(f"    {pattern} => {body},")
    if not arms:
        return []
    if len(arms) < len(t.variants):
        arms.append("    _ => None,")
    return [head, "    match self {"] + ["    " + a for a in arms] + ["    }", "}"]


def floor_provide_fn(t):
    arms = []
    for v in t.variants:
        i = backtrace_index(v)
        if i is not None:
            arms.append((floor_pattern(f"Self::{v.name}", v, {i}), floor_binding(v, i)))
    if not arms:
        return []
    head = "fn provide<'a>(&'a self, request: &mut std::error::Request<'a>) {"
    if not t.is_enum:
        return [head, f"    request.provide_ref::<{BACKTRACE}>(&self.{arms[0][1]});", "}"]
    lines = [head, "    match self {"]
    for pattern, binding in arms:
        lines.append(f"        {pattern} => {{ request.provide_ref::<{BACKTRACE}>({binding}); }}")
    lines += ["        _ => {}", "    }", "}"]
    return lines


def from_fields(t):
    for v in t.variants:
        for f in v.fields:
            if f.role == "from":
                yield v, f


def floor_from_impls(t):
    out = []
    for v, f in from_fields(t):
        owner = t.name if not t.is_enum else f"{t.name}::{v.name}"
        out += [f"impl From<{f.ty}> for {t.name} {{",
                f"    fn from(source: {f.ty}) -> Self {{ {owner}(source) }}",
                "}"]
    return out


def render_floor(types):
    out = [prelude(), "use std::error::Error as StdError;", "use std::fmt;", ""]
    for t in types:
        params, _ = generics_of(t)
        out += plain_decl(t, lambda t: [], lambda t, v: [], lambda t, v, f: "", "Debug")
        out += floor_impls(t)
        out.append("")
    return "\n".join(out)


# ------------------------------------------------------------- quarvel

def quarvel_error_attr(t, v):
    if v.transparent:
        return "#[error(transparent)]"
    if v.msg is None:
        return None
    text, args = quarvel_message(v)
    return f"#[error({fmt_call(text, args)})]"


def quarvel_field_attr(t, v, f):
    return {"source_attr": "#[source] ", "from": "#[from] "}.get(f.role, "")


def render_quarvel(types):
    out = [prelude(), "use quarvel::Error;", ""]
    for t in types:
        def type_attrs(t):
            if t.is_enum:
                return [f"#[error({literal(t.enum_message[0])})]"] if t.enum_message else []
            return [quarvel_error_attr(t, t.variants[0])]

        def variant_attrs(t, v):
            a = quarvel_error_attr(t, v)
            return [a] if a else []
        out += plain_decl(t, type_attrs, variant_attrs, quarvel_field_attr, "Error, Debug")
        out.append("")
    return "\n".join(out)


# ---------------------------------------------------------- derive_more

def derive_more_display_attr(t, v):
    if v.transparent:
        return '#[display(fmt = "{}", _0)]'
    v = with_message(t, v)
    binding = (lambda v, i: f"_{i}") if v.tuple else (lambda v, i: v.fields[i].name)
    text, args = positional_message(v, binding)
    # 0.99 takes paths as they are and other expressions as string literals.
    args = [a if a.isidentifier() else literal(a) for a in args]
    return f"#[display(fmt = {fmt_call(text, args)})]"


def derive_more_field_attr(t, v, f):
    if f.role == "source_attr":
        return "#[error(source)] "
    if f.role == "backtrace":
        # 0.99 would emit the removed `Error::backtrace` method.
        return "#[error(not(backtrace))] "
    if f.role == "from" and v.transparent:
        # A transparent struct derives no Error here, so it has no `error` attribute.
        return "#[error(not(source))] " if t.is_enum else ""
    if f.role == "plain" and v.tuple and len(v.fields) == 1:
        return "#[error(not(source))] "
    return ""


def render_derive_more(types):
    out = [prelude(), "use derive_more::{Display, Error, From};", "use std::error::Error as StdError;", ""]
    for t in types:
        has_from = any(True for _ in from_fields(t))
        derives = "Debug, Display, Error" + (", From" if has_from else "")
        if t.kind == "transparent":
            derives = "Debug, Display, From"
        if t.kind == "labeled":
            derives = "Debug, Display"

        def type_attrs(t):
            return [] if t.is_enum else [derive_more_display_attr(t, t.variants[0])]

        def variant_attrs(t, v):
            attrs = [derive_more_display_attr(t, v)]
            if has_from and any(f.role == "from" for f in v.fields):
                attrs.append("#[from]")
            return attrs
        out += plain_decl(t, type_attrs, variant_attrs, derive_more_field_attr, derives)
        if t.kind == "transparent":
            # derive_more would make the inner error the source; a transparent
            # wrapper forwards to the inner error's source instead.
            out += [f"impl StdError for {t.name} {{",
                    "    fn source(&self) -> Option<&(dyn StdError + 'static)> { self.0.source() }",
                    "}"]
        if t.kind == "labeled":
            out.append(f"impl<T: std::fmt::Display + std::fmt::Debug> StdError for {t.name}<T> {{}}")
        out.append("")
    return "\n".join(out)


# ---------------------------------------------------------------- snafu

def snafu_member(v, i):
    f = v.fields[i]
    if f.role == "from":
        return "source"
    return f.name if f.name else f"f{i}"


def snafu_type_decl(t):
    """snafu enums: every variant with named fields, in its own module so the
    context selectors of different enums do not collide."""
    lines = ["#[derive(Debug, Snafu)]", f"pub enum {t.name} {{"]
    for v in t.variants:
        vm = with_message(t, v)
        if v.transparent:
            attr = '#[snafu(display("{}", inner))]'
        else:
            text, args = positional_message(vm, snafu_member)
            ctx = "context(false), " if any(f.role == "from" for f in v.fields) else ""
            attr = f"#[snafu({ctx}display({fmt_call(text, args)}))]"
        lines.append("    " + attr)
        if v.unit:
            lines.append(f"    {v.name},")
            continue
        fields = []
        for i, f in enumerate(v.fields):
            name = "inner" if v.transparent else snafu_member(v, i)
            a = {"source_attr": "#[snafu(source)] ", "backtrace": "#[snafu(backtrace(false))] "}.get(f.role, "")
            fields.append(f"{a}{name}: {f.ty}")
        lines.append(f"    {v.name} {{ {', '.join(fields)} }},")
    lines.append("}")
    for v, f in from_fields(t):
        if v.transparent:
            lines += [f"impl From<{f.ty}> for {t.name} {{",
                      f"    fn from(inner: {f.ty}) -> Self {{ {t.name}::{v.name} {{ inner }} }}",
                      "}"]
    return lines


def render_snafu(types):
    out = [prelude(), "use snafu::Snafu;", "use std::error::Error as StdError;", "use std::fmt;", ""]
    for t in types:
        if t.is_enum:
            out.append(f"mod m_{t.name.lower()} {{")
            out.append("    use super::*;")
            out += ["    " + l for l in snafu_type_decl(t)]
            out.append("}")
            out.append(f"pub use m_{t.name.lower()}::{t.name};")
        elif t.kind == "transparent":
            # An opaque newtype forwards Display and source to the inner error.
            out += ["#[derive(Debug, Snafu)]", f"pub struct {t.name}({t.variants[0].fields[0].ty});"]
        else:
            out += plain_decl(t, lambda t: [], lambda t, v: [], lambda t, v, f: "", "Debug")
            out += floor_impls(t)
        out.append("")
    return "\n".join(out)


# ---------------------------------------------------------- quick-error

def quick_member(v, i):
    f = v.fields[i]
    return f.name if f.name else f"f{i}"


def quick_error_decl(t):
    lines = ["quick_error! {", "    #[derive(Debug)]", f"    pub enum {t.name} {{"]
    for v in t.variants:
        vm = with_message(t, v)
        clauses = []
        if v.transparent:
            clauses.append('display("{}", f0)')
        else:
            text, args = positional_message(vm, quick_member)
            clauses.append(f"display({fmt_call(text, args)})")
        i = source_index(v)
        if i is not None and not v.transparent:
            clauses.append(f"source({quick_member(v, i)})")
        if any(f.role == "from" for f in v.fields):
            clauses.append("from()")
        body = "{ " + " ".join(clauses) + " }"
        if v.unit:
            lines.append(f"        {v.name} {body}")
        elif v.tuple:
            fields = ", ".join(f"{quick_member(v, i)}: {f.ty}" for i, f in enumerate(v.fields))
            lines.append(f"        {v.name}({fields}) {body}")
        else:
            fields = ", ".join(f"{f.name}: {f.ty}" for f in v.fields)
            lines.append(f"        {v.name} {{ {fields} }} {body}")
    lines += ["    }", "}"]
    return lines


def render_quick_error(types):
    out = [prelude(), "use quick_error::quick_error;", "use std::error::Error as StdError;", "use std::fmt;", ""]
    for t in types:
        if t.is_enum:
            out += quick_error_decl(t)
        else:
            out += plain_decl(t, lambda t: [], lambda t, v: [], lambda t, v, f: "", "Debug")
            out += floor_impls(t)
        out.append("")
    return "\n".join(out)


def prelude():
    return ("//! Generated by bench/gen.py; do not edit.\n"
            "#![feature(error_generic_member_access)]\n"
            "#![allow(dead_code, unused_imports, clippy::all)]\n")


# ------------------------------------------------------------- samples

def construct(t, v, flavour):
    """An expression building variant `v` of `t` with its sample values."""
    owner = t.name if not t.is_enum else f"{t.name}::{v.name}"
    if not t.is_enum and t.generic:
        owner = f"{t.name}::<{t.generic}>"
    from_field = next((f for f in v.fields if f.role == "from"), None)
    if from_field is not None:
        return f"<{t.name} as From<{from_field.ty}>>::from({from_field.sample})"
    if v.unit:
        return owner
    snafu_enum = flavour == "snafu" and t.is_enum
    if v.tuple and not snafu_enum:
        return f"{owner}({', '.join(f.sample for f in v.fields)})"
    names = [snafu_member(v, i) if snafu_enum else f.name for i, f in enumerate(v.fields)]
    inits = ", ".join(f"{n}: {f.sample}" for n, f in zip(names, v.fields))
    return f"{owner} {{ {inits} }}"


def render_chains(types, flavour, crate):
    out = ["//! Generated by bench/gen.py: prints every variant's message and source chain.",
           "#![allow(unused_imports)]",
           f"use {crate}::*;",
           "use std::error::Error;",
           "",
           "fn io_err() -> std::io::Error { std::io::Error::new(std::io::ErrorKind::Other, \"disk unplugged\") }",
           "fn parse_int_err() -> std::num::ParseIntError { \"x1\".parse::<i32>().unwrap_err() }",
           "fn parse_float_err() -> std::num::ParseFloatError { \"y\".parse::<f64>().unwrap_err() }",
           "fn utf8_err() -> std::str::Utf8Error { let b = vec![b'a', 0xff]; std::str::from_utf8(&b).unwrap_err() }",
           "",
           "fn show(name: &str, e: &(dyn Error + 'static)) {",
           "    let mut line = format!(\"{name}: {e}\");",
           "    let mut cur = e.source();",
           "    while let Some(s) = cur { line.push_str(\" <- \"); line.push_str(&s.to_string()); cur = s.source(); }",
           "    println!(\"{line}\");",
           "}",
           ""]
    for t in types:
        if is_generic(t):
            continue
        out.append(f"#[allow(dead_code)] fn {sample_call(t)[:-2]}() -> {t.name} {{ {construct(t, t.variants[0], flavour)} }}")
    out += ["", "fn main() {"]
    for t in types:
        for v in t.variants:
            out.append(f"    show(\"{t.name}::{v.name}\", &{construct(t, v, flavour)});")
    out.append("}")
    return "\n".join(out) + "\n"


# ------------------------------------------------------------- crates

def manifest(flavour, quarvel_path):
    deps = {
        "floor": "",
        "quarvel": f'quarvel = {{ path = "{quarvel_path}" }}\n',
        "derive_more": 'derive_more = { version = "0.99", default-features = false, features = ["display", "error", "from"] }\n',
        "snafu": 'snafu = "0.7"\n',
        "quick_error": 'quick-error = "2"\n',
    }[flavour]
    return (f'[package]\nname = "bench_{flavour}"\nversion = "0.1.0"\nedition = "2021"\npublish = false\n\n'
            f"# Not a member of any enclosing workspace.\n[workspace]\n\n"
            f"[dependencies]\n{deps}")


RENDERERS = {
    "floor": render_floor,
    "quarvel": render_quarvel,
    "derive_more": render_derive_more,
    "snafu": render_snafu,
    "quick_error": render_quick_error,
}


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    old = None
    if os.path.exists(path):
        with open(path) as f:
            old = f.read()
    if old != text:  # keep mtimes (and cargo's fingerprints) when unchanged
        with open(path, "w") as f:
            f.write(text)


def generate(n, out, seed, quarvel_path):
    types = make_model(n, seed)
    for flavour in FLAVOURS:
        root = os.path.join(out, flavour)
        write(os.path.join(root, "Cargo.toml"), manifest(flavour, quarvel_path))
        write(os.path.join(root, "src", "lib.rs"), RENDERERS[flavour](types) + "\n")
        write(os.path.join(root, "examples", "chains.rs"), render_chains(types, flavour, f"bench_{flavour}"))
    return types


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--n", type=int, default=300)
    parser.add_argument("--out", default=None)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--quarvel", default=os.path.join(os.path.dirname(here), "quarvel"))
    a = parser.parse_args()
    out = a.out or os.path.join(here, "work", f"n{a.n}")
    types = generate(a.n, out, a.seed, os.path.abspath(a.quarvel))
    variants = sum(len(t.variants) for t in types)
    print(f"wrote {len(types)} types ({variants} variants) for {', '.join(FLAVOURS)} into {out}")


if __name__ == "__main__":
    main()
