//! Builds C++ sources into a static library from a cargo build script and
//! tells cargo to link it, with the C++ runtime, into the crate being built.
//!
//! A build script includes this file as a module and calls [`build`]:
//!
//! ```ignore
//! #[path = "../quarvel_impl/build/cxx.rs"]
//! mod cxx;
//!
//! fn main() {
//!     let library = cxx::Library {
//!         name: "viewer",                     // lib<name>.a, or <name>.lib for MSVC
//!         sources: vec![/* absolute paths of the .cpp files */],
//!         include_dirs: vec![/* absolute paths */],
//!         out_dir: std::env::var_os("OUT_DIR").unwrap().into(),
//!         opt: cxx::Opt { gcc: "-O1", clang: "-O1", msvc: "/O1" },
//!         max_units: 1,                       // unity translation units at most
//!     };
//!     if let Err(message) = cxx::build(&library) {
//!         eprintln!("{message}");
//!         std::process::exit(1);
//!     }
//!     println!("cargo:rerun-if-changed=cpp"); // the caller names its own sources
//! }
//! ```
//!
//! The sources are compiled as unity translation units (generated files in
//! `out_dir` that `#include` a run of them each), so they must be safe to
//! combine: no two files may define the same name at file scope. The caller
//! prints its own `rerun-if-changed` lines (a folder counts, recursively).
//!
//! On success `build` prints cargo's link lines (the library, then the C++
//! runtime) and a `rerun-if-env-changed` line for every variable it reads. On
//! failure it prints nothing and returns one short message for the user: what
//! was tried, the compiler's own output, what to install on this platform.
//!
//! What it reads, first match wins:
//! - compiler: `CXX_<target>`, `CXX_<target with underscores>`, `HOST_CXX`
//!   (`TARGET_CXX` when cargo builds for another target than the host), `CXX`.
//!   A value with spaces is a wrapper and its compiler (`ccache g++`). With
//!   none set: `c++`, `g++`, `clang++` on `PATH`; for MSVC targets the
//!   developer prompt's `cl.exe`, Visual Studio's `cl.exe` found through
//!   `vswhere`, then `clang-cl` and `clang++`.
//! - `CXXFLAGS` and `AR` in the same order, appended after the built-in flags.
//!   LTO that the user's flags ask for is turned off again for these objects:
//!   rustc's link of the crate does not run the linker's LTO plugin on them.
//! - C++ runtime: nothing for MSVC; `c++` (libc++) on Apple and the BSDs, or
//!   with `-stdlib=libc++`; `stdc++` otherwise, linked statically for mingw
//!   so that the crate does not need a libstdc++ DLL.
//!
//! Everything that decides is a plain function of an [`Env`] (variables,
//! `PATH`, the Visual Studio and Windows SDK folders), testable on any host:
//! see `quarvel_impl/tests/cxx_build.rs`.
//!
//! This file is compiled into every build script that uses it, on every cold
//! build, at opt-level 0, and that compile costs more than everything the
//! script runs. So it is written for a cheap compile: plain loops and
//! matches rather than iterator adapters and closures handed to generic
//! helpers, one small substring search of its own (`has`, `find`) rather than
//! the standard pattern searchers, few distinct container types, and the
//! Visual Studio layout compiled only on Windows hosts (and into the tests).

use std::ffi::OsString;
use std::fs;
use std::io;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Output, Stdio};

/// A static library to build from C++20 sources.
pub struct Library {
    /// Base name of the archive, also the prefix of the generated unity files.
    pub name: &'static str,
    /// The `.cpp` files, as absolute paths.
    pub sources: Vec<PathBuf>,
    /// Include directories, as absolute paths.
    pub include_dirs: Vec<PathBuf>,
    /// Where the objects and the archive go (the build script's `OUT_DIR`).
    pub out_dir: PathBuf,
    /// The optimisation flag for each kind of compiler.
    pub opt: Opt,
    /// Most unity translation units to split the sources into; fewer when
    /// cargo's `NUM_JOBS` is lower. Units compile as parallel processes.
    pub max_units: usize,
}

/// The optimisation flag by compiler family: what an optimisation level
/// costs to compile differs too much between compilers for one flag to suit
/// them all.
#[derive(Clone, Copy)]
pub struct Opt {
    /// For g++ and gcc-style drivers of unknown make, as g++ writes it
    /// (`-O0` to `-O3`, `-Og`, `-Os`).
    pub gcc: &'static str,
    /// For clang and Apple clang, written the same way; clang-cl gets its
    /// MSVC form (see [`msvc_opt_flag`]).
    pub clang: &'static str,
    /// For `cl.exe`, as it writes it (`/Od`, `/O1`, `/O2`).
    pub msvc: &'static str,
}

/// What the decisions read: environment variables (empty ones left out),
/// the folders of `PATH`, and on MSVC hosts the Visual Studio installation
/// and the Windows SDK root.
pub struct Env {
    pub vars: Vec<(String, String)>,
    pub path: Vec<PathBuf>,
    #[cfg_attr(not(any(windows, test)), allow(dead_code))]
    pub visual_studio: Option<PathBuf>,
    #[cfg_attr(not(any(windows, test)), allow(dead_code))]
    pub windows_kits: Option<PathBuf>,
}

/// How a compiler takes its flags and what it is, as far as the choices
/// here care. `Other` is a gcc-style driver of unknown make (`icpx`, or a
/// `c++` that is no link to a compiler with a telling name).
#[derive(Clone, Copy, PartialEq, Eq)]
pub enum Family {
    Gcc,
    Clang,
    Msvc,
    ClangCl,
    Other,
}

/// A program with the arguments that come before any others (a wrapper's
/// compiler) and the environment it needs (`INCLUDE` for `cl.exe`).
pub struct Tool {
    pub program: PathBuf,
    pub args: Vec<String>,
    pub env: Vec<(String, String)>,
    /// Where the choice came from, for messages: `CXX=ccache g++`, `PATH`.
    pub origin: String,
}

impl Tool {
    fn new(program: PathBuf, origin: String) -> Tool {
        Tool {
            program,
            args: Vec::new(),
            env: Vec::new(),
            origin,
        }
    }
}

/// The C++ runtime to link.
#[derive(Clone, Copy, PartialEq, Eq)]
pub enum Runtime {
    Nothing,
    Shared(&'static str),
    Static(&'static str),
}

/// Every decision for one build.
pub struct Plan {
    pub compiler: Tool,
    pub family: Family,
    pub flags: Vec<String>,
    pub archiver: Tool,
    pub archive: PathBuf,
    pub object_ext: &'static str,
    pub runtime: Runtime,
    pub rerun_vars: Vec<String>,
    /// The host's triple, for the install hints of messages.
    pub host: String,
}

/// Builds the library and prints cargo's link lines; see the module docs.
pub fn build(library: &Library) -> Result<(), String> {
    let env = Env::from_process();
    let plan = plan(library, &env)?;
    let units = write_units(library, units_for(library, &env))?;
    let objects = compile_units(&plan, &units)?;
    archive(&plan, &objects)?;
    let mut lines = String::new();
    for var in &plan.rerun_vars {
        push_line(&mut lines, &["cargo:rerun-if-env-changed=", var]);
    }
    let out_dir = library.out_dir.to_string_lossy();
    push_line(&mut lines, &["cargo:rustc-link-search=native=", &out_dir]);
    push_line(&mut lines, &["cargo:rustc-link-lib=static=", library.name]);
    match plan.runtime {
        Runtime::Nothing => {}
        Runtime::Shared(name) => push_line(&mut lines, &["cargo:rustc-link-lib=", name]),
        Runtime::Static(name) => {
            if let Some(dir) = static_runtime_dir(&plan, name) {
                let dir = dir.to_string_lossy();
                push_line(&mut lines, &["cargo:rustc-link-search=native=", &dir]);
            }
            push_line(&mut lines, &["cargo:rustc-link-lib=static=", name]);
        }
    }
    print!("{lines}");
    Ok(())
}

/// Appends the parts and a line break.
fn push_line(lines: &mut String, parts: &[&str]) {
    for part in parts {
        lines.push_str(part);
    }
    lines.push('\n');
}

/// The parts one after the other.
fn join(parts: &[&str]) -> String {
    let mut text = String::new();
    for part in parts {
        text.push_str(part);
    }
    text
}

/// Where `part` first occurs in `text`. A plain loop over the bytes: the
/// standard `str::find` and `str::contains` with a string pattern bring their
/// generic searchers into this file's compile, which costs more than all the
/// short searches here.
fn find(text: &str, part: &str) -> Option<usize> {
    let (text, part) = (text.as_bytes(), part.as_bytes());
    let mut at = 0;
    while at + part.len() <= text.len() {
        if text[at..at + part.len()] == *part {
            return Some(at);
        }
        at += 1;
    }
    None
}

/// Whether `part` occurs in `text`.
fn has(text: &str, part: &str) -> bool {
    find(text, part).is_some()
}

impl Env {
    /// The build script's own environment. Visual Studio is looked up only
    /// for MSVC targets outside a developer prompt.
    pub fn from_process() -> Env {
        let mut vars = Vec::new();
        for (name, value) in std::env::vars_os() {
            if let (Ok(name), Ok(value)) = (name.into_string(), value.into_string()) {
                if !value.trim().is_empty() {
                    vars.push((name, value));
                }
            }
        }
        let mut path = Vec::new();
        if let Some(list) = std::env::var_os("PATH") {
            for dir in std::env::split_paths(&list) {
                path.push(dir);
            }
        }
        let env = Env {
            vars,
            path,
            visual_studio: None,
            windows_kits: None,
        };
        #[cfg(windows)]
        let env = with_visual_studio(env);
        env
    }

    pub fn var(&self, name: &str) -> Option<&str> {
        for (key, value) in &self.vars {
            if key == name {
                return Some(value);
            }
        }
        None
    }
}

// ---------------------------------------------------------------------------
// Decisions
// ---------------------------------------------------------------------------

/// Decides compiler, flags, archiver and runtime for `library` in `env`.
pub fn plan(library: &Library, env: &Env) -> Result<Plan, String> {
    let (Some(target), Some(host)) = (env.var("TARGET"), env.var("HOST")) else {
        return Err(
            "error: TARGET and HOST are not set: this runs as a cargo build script".to_owned(),
        );
    };
    let (compiler, family) = match find_compiler(env, target, host) {
        Ok(found) => found,
        Err(tried) => {
            let crate_name = env.var("CARGO_PKG_NAME").unwrap_or("this crate");
            return Err(no_compiler(crate_name, &tried, host));
        }
    };
    let mut user_flags = Vec::new();
    if let Some((_, value)) = tool_var(env, "CXXFLAGS", target, host) {
        user_flags = words(value);
    }
    let archiver = find_archiver(env, &compiler, family, target, host)?;
    let msvc_target = has(target, "msvc");
    let file = if msvc_target {
        join(&[library.name, ".lib"])
    } else {
        join(&["lib", library.name, ".a"])
    };
    let mut rerun_vars = Vec::new();
    for base in &["CXX", "CXXFLAGS", "AR"] {
        rerun_vars.append(&mut var_names(base, target, host));
    }
    if msvc_target {
        rerun_vars.push("VCToolsInstallDir".to_owned());
        rerun_vars.push("INCLUDE".to_owned());
    }
    Ok(Plan {
        flags: flags(family, target, library, &user_flags),
        runtime: runtime(family, target, &user_flags),
        object_ext: if matches!(family, Family::Msvc | Family::ClangCl) {
            "obj"
        } else {
            "o"
        },
        archive: library.out_dir.join(file),
        compiler,
        family,
        archiver,
        rerun_vars,
        host: host.to_owned(),
    })
}

/// The variables naming a tool, in the order they are looked at.
pub fn var_names(base: &str, target: &str, host: &str) -> Vec<String> {
    let kind = if target == host { "HOST_" } else { "TARGET_" };
    vec![
        join(&[base, "_", target]),
        join(&[base, "_", &swap_char(target, '-', '_')]),
        join(&[kind, base]),
        base.to_owned(),
    ]
}

/// `text` with every `from` replaced by `to`.
fn swap_char(text: &str, from: char, to: char) -> String {
    let mut swapped = String::new();
    for c in text.chars() {
        swapped.push(if c == from { to } else { c });
    }
    swapped
}

/// The first of the tool's variables that is set: (name, value).
fn tool_var<'a>(env: &'a Env, base: &str, target: &str, host: &str) -> Option<(String, &'a str)> {
    for name in var_names(base, target, host) {
        if let Some(value) = env.var(&name) {
            return Some((name, value));
        }
    }
    None
}

/// The compiler to use, or on failure the list of what was tried.
pub fn find_compiler(env: &Env, target: &str, host: &str) -> Result<(Tool, Family), String> {
    let windows = has(host, "windows");
    if let Some((name, value)) = tool_var(env, "CXX", target, host) {
        let origin = join(&[&name, "=", value]);
        let Some(mut tool) = tool_from_value(value, env, windows, origin.clone()) else {
            return Err(join(&[&origin, " (not found)"]));
        };
        let mut family = family_of(compiler_word(value), target);
        if tool.args.is_empty() {
            family = resolved_family(&tool.program, family, target);
        }
        if family == Family::Msvc && env.var("INCLUDE").is_none() {
            if let Some(include) = msvc_include(env) {
                tool.env.push(("INCLUDE".to_owned(), include));
            }
        }
        return Ok((tool, family));
    }
    let msvc_target = has(target, "msvc");
    if msvc_target {
        if let Some(found) = find_msvc(env, target, host) {
            return Ok((found, Family::Msvc));
        }
    }
    let names: &[&str] = if msvc_target {
        &["clang-cl", "clang++"]
    } else {
        &["c++", "g++", "clang++"]
    };
    for name in names {
        if let Some(program) = find_program(name, env, windows) {
            let family = resolved_family(&program, family_of(name, target), target);
            let tool = Tool::new(program, join(&[name, " on PATH"]));
            return Ok((tool, family));
        }
    }
    let mut tried = String::from("CXX (not set), then ");
    if msvc_target {
        tried.push_str("cl.exe (no developer prompt, no Visual Studio with C++ tools found), ");
    }
    for name in names {
        tried.push_str(name);
        tried.push_str(", ");
    }
    tried.truncate(tried.len() - 2);
    tried.push_str(" on PATH (none found)");
    Err(tried)
}

/// A tool from a variable's value: the whole value when it names a file
/// (a path with spaces), otherwise the first word, with the words after it
/// as its leading arguments. None when the program does not exist.
pub fn tool_from_value(value: &str, env: &Env, windows: bool, origin: String) -> Option<Tool> {
    let value = value.trim();
    if Path::new(value).is_file() {
        return Some(Tool::new(PathBuf::from(value), origin));
    }
    let mut name = None;
    let mut args = Vec::new();
    for word in value.split_whitespace() {
        if name.is_none() {
            name = Some(word);
        } else {
            args.push(word.to_owned());
        }
    }
    let program = find_program(name?, env, windows)?;
    let mut tool = Tool::new(program, origin);
    tool.args = args;
    Some(tool)
}

/// The words of a value, split at whitespace.
fn words(value: &str) -> Vec<String> {
    let mut words = Vec::new();
    for word in value.split_whitespace() {
        words.push(word.to_owned());
    }
    words
}

/// The word of a `CXX` value that names the compiler: the last one that is
/// neither a flag nor a variable assignment (`ccache g++`, `env A=1 g++`).
pub fn compiler_word(value: &str) -> &str {
    let mut word = value.trim();
    for candidate in value.split_whitespace() {
        if !candidate.starts_with('-') && !has(candidate, "=") {
            word = candidate;
        }
    }
    word
}

/// The compiler family from the program's name. Apple installs its clang
/// under the names `gcc` and `g++` too, and `c++` is the system's clang on
/// Apple and the BSDs.
pub fn family_of(word: &str, target: &str) -> Family {
    let file = file_part(word).to_ascii_lowercase();
    let stem = file.strip_suffix(".exe").unwrap_or(&file);
    let apple = has(target, "apple");
    let system_clang = apple || has(target, "freebsd") || has(target, "openbsd");
    if stem == "cl" {
        Family::Msvc
    } else if stem.starts_with("clang-cl") {
        Family::ClangCl
    } else if has(stem, "clang")
        || (apple && (stem == "g++" || stem == "gcc"))
        || (system_clang && stem == "c++")
    {
        Family::Clang
    } else if has(stem, "g++") || has(stem, "gcc") {
        Family::Gcc
    } else {
        Family::Other
    }
}

/// The family of a compiler whose own name does not tell (`c++`) from the
/// file it links to: Debian's alternatives and Homebrew make `c++` a link to
/// `g++-12` or `clang++`. Stays `Other` for a program that is no link.
fn resolved_family(program: &Path, family: Family, target: &str) -> Family {
    if family != Family::Other {
        return family;
    }
    let Ok(real) = fs::canonicalize(program) else {
        return family;
    };
    match real.file_name() {
        Some(name) => family_of(&name.to_string_lossy(), target),
        None => family,
    }
}

/// The last part of a path written with `/` or `\`.
fn file_part(path: &str) -> &str {
    let bytes = path.as_bytes();
    let mut start = 0;
    let mut at = 0;
    while at < bytes.len() {
        if bytes[at] == b'/' || bytes[at] == b'\\' {
            start = at + 1;
        }
        at += 1;
    }
    &path[start..]
}

/// A program by path, or else looked up in `PATH` (adding `.exe` on
/// Windows when the name has no extension).
pub fn find_program(name: &str, env: &Env, windows: bool) -> Option<PathBuf> {
    let with_exe = windows && Path::new(name).extension().is_none();
    if has(name, "/") || (windows && has(name, "\\")) {
        return existing(PathBuf::from(name), with_exe);
    }
    for dir in &env.path {
        if let Some(found) = existing(dir.join(name), with_exe) {
            return Some(found);
        }
    }
    None
}

/// `file` if it exists, else `file.exe` if asked for and it exists.
fn existing(file: PathBuf, with_exe: bool) -> Option<PathBuf> {
    if file.is_file() {
        return Some(file);
    }
    if !with_exe {
        return None;
    }
    let mut exe = file.into_os_string();
    exe.push(".exe");
    let exe = PathBuf::from(exe);
    if exe.is_file() {
        Some(exe)
    } else {
        None
    }
}

/// `cl.exe` of a developer prompt (`VCToolsInstallDir` set, environment
/// used as it is), else of the Visual Studio installation, with `INCLUDE`
/// set to its C++ library and the Windows SDK.
pub fn find_msvc(env: &Env, target: &str, host: &str) -> Option<Tool> {
    if env.var("VCToolsInstallDir").is_some() {
        let program = find_program("cl.exe", env, true)?;
        return Some(Tool::new(program, "developer prompt".to_owned()));
    }
    visual_studio_cl(env, target, host)
}

/// The archiver: the `AR` variables, else what goes with the compiler.
fn find_archiver(
    env: &Env,
    compiler: &Tool,
    family: Family,
    target: &str,
    host: &str,
) -> Result<Tool, String> {
    let windows = has(host, "windows");
    if let Some((name, value)) = tool_var(env, "AR", target, host) {
        let origin = join(&[&name, "=", value]);
        return match tool_from_value(value, env, windows, origin.clone()) {
            Some(tool) => Ok(tool),
            None => Err(join(&["error: the archiver ", &origin, " does not exist"])),
        };
    }
    let names = if !has(target, "msvc") {
        ["ar", "llvm-ar"]
    } else if family == Family::Msvc {
        ["lib.exe", "llvm-lib"]
    } else {
        ["llvm-lib", "lib.exe"]
    };
    // Visual Studio's lib.exe sits beside its cl.exe.
    let beside = compiler.program.with_file_name("lib.exe");
    if family == Family::Msvc && beside.is_file() {
        return Ok(Tool::new(beside, "beside cl.exe".to_owned()));
    }
    for name in &names {
        if let Some(program) = find_program(name, env, windows) {
            return Ok(Tool::new(program, join(&[name, " on PATH"])));
        }
    }
    Err(join(&[
        "error: no archiver found: tried ",
        names[0],
        " and ",
        names[1],
        " on PATH; set AR to one",
    ]))
}

/// The compiler's flags before the source: language, code generation,
/// optimisation, include folders, the user's flags, and LTO off again.
pub fn flags(family: Family, target: &str, library: &Library, user: &[String]) -> Vec<String> {
    let mut flags: Vec<String> = Vec::new();
    let msvc_style = matches!(family, Family::Msvc | Family::ClangCl);
    let opt = match family {
        Family::Msvc => library.opt.msvc,
        Family::ClangCl => msvc_opt_flag(library.opt.clang),
        Family::Clang => library.opt.clang,
        Family::Gcc | Family::Other => library.opt.gcc,
    };
    if msvc_style {
        for flag in &[
            "/nologo",
            "/std:c++20",
            "/EHsc",
            "/MD",
            opt,
            "/DNDEBUG",
            "/utf-8",
        ] {
            flags.push((*flag).to_owned());
        }
    } else {
        flags.push("-std=c++20".to_owned());
        if !has(target, "windows") {
            flags.push("-fPIC".to_owned());
        }
        flags.push(opt.to_owned());
        flags.push("-DNDEBUG".to_owned());
        if has(target, "msvc") {
            // What clang-cl's /MD does: the DLL runtime that rustc links.
            for flag in &["-D_MT", "-D_DLL", "-Xclang", "--dependent-lib=msvcrt"] {
                flags.push((*flag).to_owned());
            }
        }
    }
    let include = if msvc_style { "/I" } else { "-I" };
    for dir in &library.include_dirs {
        flags.push(join(&[include, &dir.to_string_lossy()]));
    }
    let mut lto = false;
    for flag in user {
        flags.push(flag.clone());
        lto |= is_lto(flag);
    }
    if lto {
        flags.push(
            if family == Family::Msvc {
                "/GL-"
            } else {
                "-fno-lto"
            }
            .to_owned(),
        );
    }
    flags
}

/// Whether a flag turns on link-time optimisation.
fn is_lto(flag: &str) -> bool {
    (flag.starts_with("-flto") || flag.starts_with("/GL") || flag.starts_with("-GL"))
        && flag != "/GL-"
}

/// The MSVC form of a g++ optimisation flag. MSVC has no level between none
/// and size-first, so `-Og` (light optimisation) becomes `/O1`, not `/Od`.
pub fn msvc_opt_flag(flag: &str) -> &'static str {
    match flag {
        "-O0" => "/Od",
        "-Og" | "-O1" | "-Os" | "-Oz" => "/O1",
        _ => "/O2",
    }
}

/// The C++ runtime for the target and the compiler in use.
pub fn runtime(family: Family, target: &str, user: &[String]) -> Runtime {
    if has(target, "msvc") {
        return Runtime::Nothing;
    }
    let mut libcxx = family != Family::Gcc
        && (has(target, "apple")
            || has(target, "freebsd")
            || has(target, "openbsd")
            || has(target, "gnullvm"));
    for flag in user {
        if let Some(stdlib) = flag.strip_prefix("-stdlib=") {
            libcxx = stdlib == "libc++";
        }
    }
    let name = if libcxx { "c++" } else { "stdc++" };
    if has(target, "windows") {
        Runtime::Static(name)
    } else {
        Runtime::Shared(name)
    }
}

/// The compiler's arguments for one translation unit, after the tool's own.
pub fn compile_args(plan: &Plan, source: &Path, object: &Path) -> Vec<OsString> {
    let mut args: Vec<OsString> = Vec::new();
    for flag in &plan.flags {
        args.push(OsString::from(flag));
    }
    if matches!(plan.family, Family::Msvc | Family::ClangCl) {
        args.push(OsString::from("/c"));
        args.push(source.as_os_str().to_owned());
        let mut out = OsString::from("/Fo");
        out.push(object);
        args.push(out);
    } else {
        args.push(OsString::from("-c"));
        args.push(source.as_os_str().to_owned());
        args.push(OsString::from("-o"));
        args.push(object.as_os_str().to_owned());
    }
    args
}

/// The archiver's arguments after the tool's own: `lib.exe` style for `lib`, `llvm-lib`; `ar` style otherwise.
pub fn archive_args(plan: &Plan, objects: &[PathBuf]) -> Vec<OsString> {
    let mut args: Vec<OsString> = Vec::new();
    let name = plan.archiver.program.file_stem().unwrap_or_default();
    let name = name.to_string_lossy().to_ascii_lowercase();
    if name == "lib" || name.ends_with("-lib") || has(&name, "-lib-") {
        args.push(OsString::from("/nologo"));
        let mut out = OsString::from("/OUT:");
        out.push(&plan.archive);
        args.push(out);
    } else {
        args.push(OsString::from("crs"));
        args.push(plan.archive.as_os_str().to_owned());
    }
    for object in objects {
        args.push(object.as_os_str().to_owned());
    }
    args
}

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------

fn no_compiler(crate_name: &str, tried: &str, host: &str) -> String {
    format!(
        "error: {crate_name} needs a C++20 compiler to build its C++ code, and none was found.\n\
         tried: {tried}\n\
         install one, or point CXX at one:\n{}",
        install_hint(host)
    )
}

/// What to install, for the platform the build runs on.
pub fn install_hint(host: &str) -> &'static str {
    if has(host, "apple") {
        "  macOS: xcode-select --install (Apple's command line tools; clang 14 or newer)"
    } else if has(host, "windows-msvc") {
        "  Windows: Visual Studio 2022 or its Build Tools with the \"Desktop development with C++\" workload\n  \
         (winget install Microsoft.VisualStudio.2022.BuildTools), or LLVM's clang-cl"
    } else if has(host, "windows") {
        "  Windows (GNU): MSYS2, then pacman -S mingw-w64-ucrt-x86_64-gcc"
    } else if has(host, "linux") {
        "  Debian/Ubuntu: sudo apt-get install g++\n  Fedora: sudo dnf install gcc-c++"
    } else if has(host, "bsd") {
        "  FreeBSD/OpenBSD: the base system's clang++, or pkg install gcc / pkg_add g++"
    } else {
        "  g++ 11 or newer, or clang 13 or newer"
    }
}

/// The minimum versions, as measured.
const MINIMUM: &str = "g++ 11, clang 13, Apple clang 14 or MSVC 19.30 (Visual Studio 2022)";

/// When the compiler's version text (`--version`, or `cl.exe`'s banner)
/// shows a compiler too old for C++20: its name and version.
pub fn too_old(version_text: &str) -> Option<String> {
    let (name, marker, minimum) = if has(version_text, "Apple clang") {
        ("Apple clang", "clang version", (14, 0))
    } else if has(version_text, "clang version") {
        ("clang", "clang version", (13, 0))
    } else if has(version_text, "Microsoft") {
        ("MSVC", "Version", (19, 30))
    } else if has(version_text, "Free Software Foundation") {
        // `g++ (Debian 10.2.1-6) 10.2.1 20210110`
        ("g++", ")", (11, 0))
    } else {
        return None;
    };
    let start = find(version_text, marker)? + marker.len();
    let rest = version_text[start..].trim_start().as_bytes();
    // The version: digits and dots, major first.
    let mut end = 0;
    while end < rest.len() && (rest[end].is_ascii_digit() || rest[end] == b'.') {
        end += 1;
    }
    let number = &rest[..end];
    let mut major_end = 0;
    while major_end < number.len() && number[major_end] != b'.' {
        major_end += 1;
    }
    let major = decimal(&number[..major_end])?;
    let mut minor = 0;
    if major_end < number.len() {
        let after = &number[major_end + 1..];
        let mut minor_end = 0;
        while minor_end < after.len() && after[minor_end] != b'.' {
            minor_end += 1;
        }
        minor = decimal(&after[..minor_end]).unwrap_or(0);
    }
    if (major, minor) < minimum {
        Some(join(&[name, " ", &String::from_utf8_lossy(number)]))
    } else {
        None
    }
}

/// The value of a run of ASCII digits; None when empty, not all digits or
/// too large.
fn decimal(digits: &[u8]) -> Option<usize> {
    if digits.is_empty() {
        return None;
    }
    let mut value: usize = 0;
    for &digit in digits {
        if !digit.is_ascii_digit() {
            return None;
        }
        value = value
            .checked_mul(10)?
            .checked_add(usize::from(digit - b'0'))?;
    }
    Some(value)
}

// ---------------------------------------------------------------------------
// Running
// ---------------------------------------------------------------------------

/// One generated translation unit including a run of the sources.
struct Unit {
    file: PathBuf,
    sources: Vec<PathBuf>,
}

fn units_for(library: &Library, env: &Env) -> usize {
    let jobs = match env.var("NUM_JOBS") {
        Some(n) => decimal(n.trim().as_bytes()).unwrap_or(1),
        None => 1,
    };
    library
        .max_units
        .min(jobs)
        .min(library.sources.len())
        .max(1)
}

/// Splits the sources into `count` contiguous runs of about equal size and
/// writes a file including each run.
fn write_units(library: &Library, count: usize) -> Result<Vec<Unit>, String> {
    let mut total = 0;
    for source in &library.sources {
        total += file_size(source);
    }
    let mut units: Vec<Unit> = Vec::new();
    let mut text = String::new();
    let mut sources = Vec::new();
    let mut done = 0;
    for (k, source) in library.sources.iter().enumerate() {
        done += file_size(source);
        // Forward slashes: a backslash in an #include is not portable.
        let path = swap_char(&source.to_string_lossy(), '\\', '/');
        push_line(&mut text, &["#include \"", &path, "\""]);
        sources.push(source.clone());
        let boundary = total * (units.len() as u64 + 1) / count as u64;
        if k + 1 == library.sources.len() || (done >= boundary && units.len() + 1 < count) {
            let number = units.len().to_string();
            let file = library
                .out_dir
                .join(join(&[library.name, "_", &number, ".cpp"]));
            if let Err(e) = fs::write(&file, &text) {
                return Err(format!("error: cannot write {}: {e}", file.display()));
            }
            text.clear();
            units.push(Unit {
                file,
                sources: std::mem::take(&mut sources),
            });
        }
    }
    Ok(units)
}

fn file_size(file: &Path) -> u64 {
    match fs::metadata(file) {
        Ok(meta) => meta.len().max(1),
        Err(_) => 1,
    }
}

fn command(tool: &Tool) -> Command {
    let mut command = Command::new(&tool.program);
    command.args(&tool.args);
    for (name, value) in &tool.env {
        command.env(name, value);
    }
    command
        .stdin(Stdio::null())
        .stdout(Stdio::piped())
        .stderr(Stdio::piped());
    command
}

/// Compiles the units as parallel processes (one process when there is one
/// unit) and reports the first failure in unit order.
fn compile_units(plan: &Plan, units: &[Unit]) -> Result<Vec<PathBuf>, String> {
    let mut children: Vec<io::Result<Child>> = Vec::new();
    let mut objects = Vec::new();
    for unit in units {
        let object = unit.file.with_extension(plan.object_ext);
        let child = command(&plan.compiler)
            .args(compile_args(plan, &unit.file, &object))
            .spawn();
        children.push(child);
        objects.push(object);
    }
    let mut failure = None;
    for (unit, child) in units.iter().zip(children) {
        let result = match child {
            Ok(child) => child.wait_with_output(),
            Err(e) => Err(e),
        };
        if failure.is_none() {
            failure = compile_failure(plan, unit, &result);
        }
    }
    match failure {
        Some(message) => Err(message),
        None => Ok(objects),
    }
}

fn compile_failure(plan: &Plan, unit: &Unit, result: &io::Result<Output>) -> Option<String> {
    let who = format!(
        "the C++ compiler `{}` ({})",
        plan.compiler.program.display(),
        plan.compiler.origin
    );
    let output = match result {
        Ok(output) if output.status.success() => return None,
        Ok(output) => output,
        Err(e) => return Some(format!("error: cannot run {who}: {e}")),
    };
    let mut message = String::new();
    if let Some(old) = probe_version(plan).as_deref().and_then(too_old) {
        message = format!(
            "error: {who} is {old}, too old for C++20: this build needs {MINIMUM} or newer.\n\
             install a newer one, or point CXX at one:\n{}\n",
            install_hint(&plan.host)
        );
    }
    let mut sources = String::new();
    for source in &unit.sources {
        if !sources.is_empty() {
            sources.push_str(", ");
        }
        sources.push_str(&source.file_name().unwrap_or_default().to_string_lossy());
    }
    let failed = format!(
        "error: {who} failed ({}) on {}, which includes {sources}:\n",
        output.status,
        unit.file.display(),
    );
    message.push_str(&failed);
    message.push_str(&String::from_utf8_lossy(&output.stdout));
    message.push_str(&String::from_utf8_lossy(&output.stderr));
    Some(message)
}

/// The compiler's version banner (`--version`; `cl.exe` prints it unasked).
fn probe_version(plan: &Plan) -> Option<String> {
    let mut command = command(&plan.compiler);
    if plan.family != Family::Msvc {
        command.arg("--version");
    }
    let output = command.output().ok()?;
    let mut text = String::from_utf8_lossy(&output.stdout).into_owned();
    text.push_str(&String::from_utf8_lossy(&output.stderr));
    Some(text)
}

fn archive(plan: &Plan, objects: &[PathBuf]) -> Result<(), String> {
    // `ar` adds to an existing archive; start fresh so no stale member stays.
    let _ = fs::remove_file(&plan.archive);
    let who = format!(
        "the archiver `{}` ({})",
        plan.archiver.program.display(),
        plan.archiver.origin
    );
    let output = match command(&plan.archiver)
        .args(archive_args(plan, objects))
        .output()
    {
        Ok(output) if output.status.success() => return Ok(()),
        Ok(output) => output,
        Err(e) => return Err(format!("error: cannot run {who}: {e}")),
    };
    Err(format!(
        "error: {who} failed ({}) on {}:\n{}{}",
        output.status,
        plan.archive.display(),
        String::from_utf8_lossy(&output.stdout),
        String::from_utf8_lossy(&output.stderr)
    ))
}

/// The folder of the static runtime, as the compiler reports it.
fn static_runtime_dir(plan: &Plan, name: &str) -> Option<PathBuf> {
    let output = command(&plan.compiler)
        .arg(join(&["-print-file-name=lib", name, ".a"]))
        .output()
        .ok()?;
    let file = PathBuf::from(String::from_utf8_lossy(&output.stdout).trim());
    if file.is_absolute() && file.is_file() {
        file.parent().map(Path::to_path_buf)
    } else {
        None
    }
}

// ---------------------------------------------------------------------------
// Visual Studio and the Windows SDK
// ---------------------------------------------------------------------------

// A Visual Studio installation exists only on Windows hosts: elsewhere `Env`
// never holds one, and the code below, which reads its layout and runs its
// probes, is compiled only into the tests (so that it is checked on every
// host), with two stubs that say what it finds there: nothing.

/// `cl.exe` of the Visual Studio installation for the host and target,
/// with `INCLUDE` set to its C++ library and the Windows SDK.
#[cfg(any(windows, test))]
fn visual_studio_cl(env: &Env, target: &str, host: &str) -> Option<Tool> {
    let install = env.visual_studio.as_deref()?;
    let (host_dir, target_dir) = msvc_arch_dirs(host, target);
    let program = msvc_tools_dir(install)?
        .join("bin")
        .join(host_dir)
        .join(target_dir)
        .join("cl.exe");
    if !program.is_file() {
        return None;
    }
    let mut tool = Tool::new(program, format!("Visual Studio at {}", install.display()));
    tool.env
        .push(("INCLUDE".to_owned(), msvc_include(env).unwrap_or_default()));
    Some(tool)
}

#[cfg(not(any(windows, test)))]
fn visual_studio_cl(_env: &Env, _target: &str, _host: &str) -> Option<Tool> {
    None
}

/// `VC\Tools\MSVC\<default version>` of a Visual Studio installation.
#[cfg(any(windows, test))]
fn msvc_tools_dir(install: &Path) -> Option<PathBuf> {
    let vc = install.join("VC");
    let version_file = vc
        .join("Auxiliary")
        .join("Build")
        .join("Microsoft.VCToolsVersion.default.txt");
    let version = fs::read_to_string(version_file).ok()?;
    let dir = vc.join("Tools").join("MSVC").join(version.trim());
    dir.is_dir().then_some(dir)
}

/// The `INCLUDE` value for `cl.exe`: the C++ library's headers and the
/// Windows SDK's `ucrt`, `um` and `shared` of its newest version.
#[cfg(any(windows, test))]
pub fn msvc_include(env: &Env) -> Option<String> {
    let mut dirs = vec![msvc_tools_dir(env.visual_studio.as_deref()?)?.join("include")];
    if let Some(sdk) = env.windows_kits.as_deref().and_then(newest_sdk_include) {
        for part in ["ucrt", "um", "shared"] {
            dirs.push(sdk.join(part));
        }
    }
    let mut value = String::new();
    for dir in &dirs {
        if !value.is_empty() {
            value.push(';');
        }
        value.push_str(&dir.display().to_string());
    }
    Some(value)
}

#[cfg(not(any(windows, test)))]
pub fn msvc_include(_env: &Env) -> Option<String> {
    None
}

/// `<kits>\Include\<version>` with the highest version that has `ucrt`.
#[cfg(any(windows, test))]
pub fn newest_sdk_include(kits: &Path) -> Option<PathBuf> {
    let mut best: Option<(Vec<usize>, PathBuf)> = None;
    for entry in fs::read_dir(kits.join("Include")).ok()?.flatten() {
        let path = entry.path();
        let name = entry.file_name().to_string_lossy().into_owned();
        let mut version: Vec<usize> = Vec::new();
        for part in name.split('.') {
            version.push(part.parse().unwrap_or(0));
        }
        if path.join("ucrt").is_dir() && best.as_ref().map_or(true, |(v, _)| version > *v) {
            best = Some((version, path));
        }
    }
    best.map(|(_, path)| path)
}

/// Visual Studio's `Host<arch>` and target folders under `bin`.
#[cfg(any(windows, test))]
pub fn msvc_arch_dirs(host: &str, target: &str) -> (&'static str, &'static str) {
    let host_dir = match host.split('-').next() {
        Some("aarch64") => "HostARM64",
        Some("i586" | "i686") => "HostX86",
        _ => "HostX64",
    };
    let target_dir = match target.split('-').next() {
        Some("aarch64") => "arm64",
        Some("i586" | "i686") => "x86",
        _ => "x64",
    };
    (host_dir, target_dir)
}

/// For MSVC targets outside a developer prompt: the Visual Studio
/// installation and the Windows SDK root.
#[cfg(any(windows, test))]
fn with_visual_studio(mut env: Env) -> Env {
    let target = env.var("TARGET").unwrap_or_default().to_owned();
    if target.contains("msvc") && env.var("VCToolsInstallDir").is_none() {
        env.visual_studio = run_vswhere(&env, &target);
        env.windows_kits = windows_kits_root(&env);
    }
    env
}

#[cfg(any(windows, test))]
fn program_files_x86(env: &Env) -> PathBuf {
    PathBuf::from(
        env.var("ProgramFiles(x86)")
            .unwrap_or(r"C:\Program Files (x86)"),
    )
}

/// The installation folder that `vswhere` reports for the newest Visual
/// Studio (Build Tools included) with the C++ tools for the target.
#[cfg(any(windows, test))]
fn run_vswhere(env: &Env, target: &str) -> Option<PathBuf> {
    let vswhere = program_files_x86(env).join(r"Microsoft Visual Studio\Installer\vswhere.exe");
    let component = if target.starts_with("aarch64") {
        "Microsoft.VisualStudio.Component.VC.Tools.ARM64"
    } else {
        "Microsoft.VisualStudio.Component.VC.Tools.x86.x64"
    };
    let args = [
        "-latest",
        "-products",
        "*",
        "-requires",
        component,
        "-property",
        "installationPath",
    ];
    let output = Command::new(vswhere)
        .args(args)
        .stderr(Stdio::null())
        .output()
        .ok()?;
    first_line(&String::from_utf8_lossy(&output.stdout)).map(PathBuf::from)
}

/// The Windows SDK root from the registry, else its usual folder.
#[cfg(any(windows, test))]
fn windows_kits_root(env: &Env) -> Option<PathBuf> {
    let key = r"HKLM\SOFTWARE\Microsoft\Windows Kits\Installed Roots";
    let output = Command::new("reg")
        .args(["query", key, "/v", "KitsRoot10", "/reg:32"])
        .stderr(Stdio::null())
        .output();
    let from_registry = output
        .ok()
        .and_then(|o| kits_root_from_reg(&String::from_utf8_lossy(&o.stdout)));
    let usual = program_files_x86(env).join(r"Windows Kits\10");
    from_registry.or_else(|| usual.is_dir().then_some(usual))
}

#[cfg(any(windows, test))]
pub fn first_line(text: &str) -> Option<&str> {
    text.lines().map(str::trim).find(|line| !line.is_empty())
}

/// The `KitsRoot10` value in the output of `reg query`.
#[cfg(any(windows, test))]
pub fn kits_root_from_reg(text: &str) -> Option<PathBuf> {
    let line = text
        .lines()
        .find(|line| line.trim_start().starts_with("KitsRoot10"))?;
    let value = line.split("REG_SZ").nth(1)?.trim();
    (!value.is_empty()).then(|| PathBuf::from(value))
}
