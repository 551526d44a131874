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
//!         opt_flag: "-O1",                    // written for g++; translated for MSVC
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

use std::ffi::OsString;
use std::fmt::Write as _;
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
    /// Optimisation, written as for g++ (`-O0` to `-O3`, `-Os`).
    pub opt_flag: &'static str,
    /// Most unity translation units to split the sources into; fewer when
    /// cargo's `NUM_JOBS` is lower. Units compile as parallel processes.
    pub max_units: usize,
}

/// What the decisions read: environment variables (empty ones left out),
/// the folders of `PATH`, and on MSVC hosts the Visual Studio installation
/// and the Windows SDK root.
pub struct Env {
    pub vars: Vec<(String, String)>,
    pub path: Vec<PathBuf>,
    pub visual_studio: Option<PathBuf>,
    pub windows_kits: Option<PathBuf>,
}

/// How a compiler takes its flags and what it is, as far as the choices
/// here care. `Other` is a gcc-style driver of unknown make (`c++`, `icpx`).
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
        lines.push_str("cargo:rerun-if-env-changed=");
        lines.push_str(var);
        lines.push('\n');
    }
    let _ = writeln!(
        lines,
        "cargo:rustc-link-search=native={}",
        library.out_dir.display()
    );
    let _ = writeln!(lines, "cargo:rustc-link-lib=static={}", library.name);
    match plan.runtime {
        Runtime::Nothing => {}
        Runtime::Shared(name) => {
            let _ = writeln!(lines, "cargo:rustc-link-lib={name}");
        }
        Runtime::Static(name) => {
            if let Some(dir) = static_runtime_dir(&plan, name) {
                let _ = writeln!(lines, "cargo:rustc-link-search=native={}", dir.display());
            }
            let _ = writeln!(lines, "cargo:rustc-link-lib=static={name}");
        }
    }
    print!("{lines}");
    Ok(())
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

    pub fn var(&self, name: &str) -> Option<String> {
        for (key, value) in &self.vars {
            if key == name {
                return Some(value.clone());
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
    let crate_name = env
        .var("CARGO_PKG_NAME")
        .unwrap_or_else(|| "this crate".to_owned());
    let (compiler, family) = find_compiler(env, &target, &host)
        .map_err(|tried| no_compiler(&crate_name, &tried, &host))?;
    let mut user_flags = Vec::new();
    if let Some((_, value)) = tool_var(env, "CXXFLAGS", &target, &host) {
        user_flags = words(&value);
    }
    let archiver = find_archiver(env, &compiler, family, &target, &host)?;
    let msvc_target = target.contains("msvc");
    let file = if msvc_target {
        format!("{}.lib", library.name)
    } else {
        format!("lib{}.a", library.name)
    };
    let mut rerun_vars = Vec::new();
    for base in ["CXX", "CXXFLAGS", "AR"] {
        rerun_vars.extend(var_names(base, &target, &host));
    }
    if msvc_target {
        rerun_vars.push("VCToolsInstallDir".to_owned());
        rerun_vars.push("INCLUDE".to_owned());
    }
    Ok(Plan {
        flags: flags(family, &target, library, &user_flags),
        runtime: runtime(family, &target, &user_flags),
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
        host,
    })
}

/// The variables naming a tool, in the order they are looked at.
pub fn var_names(base: &str, target: &str, host: &str) -> [String; 4] {
    let kind = if target == host { "HOST" } else { "TARGET" };
    let underscored = swap_char(target, '-', '_');
    [
        format!("{base}_{target}"),
        format!("{base}_{underscored}"),
        format!("{kind}_{base}"),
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
fn tool_var(env: &Env, base: &str, target: &str, host: &str) -> Option<(String, String)> {
    for name in var_names(base, target, host) {
        if let Some(value) = env.var(&name) {
            return Some((name, value));
        }
    }
    None
}

/// The compiler to use, or on failure the list of what was tried.
pub fn find_compiler(env: &Env, target: &str, host: &str) -> Result<(Tool, Family), String> {
    let windows = host.contains("windows");
    if let Some((name, value)) = tool_var(env, "CXX", target, host) {
        let origin = format!("{name}={value}");
        let Some(mut tool) = tool_from_value(&value, env, windows, origin.clone()) else {
            return Err(format!("{origin} (not found)"));
        };
        let family = family_of(compiler_word(&value), target);
        if family == Family::Msvc && env.var("INCLUDE").is_none() {
            if let Some(include) = msvc_include(env) {
                tool.env.push(("INCLUDE".to_owned(), include));
            }
        }
        return Ok((tool, family));
    }
    if target.contains("msvc") {
        if let Some(found) = find_msvc(env, target, host) {
            return Ok((found, Family::Msvc));
        }
    }
    let names: &[&str] = if target.contains("msvc") {
        &["clang-cl", "clang++"]
    } else {
        &["c++", "g++", "clang++"]
    };
    for name in names {
        if let Some(program) = find_program(name, env, windows) {
            let tool = Tool::new(program, format!("{name} on PATH"));
            return Ok((tool, family_of(name, target)));
        }
    }
    let mut tried = String::from("CXX (not set), then ");
    if target.contains("msvc") {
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
    let mut args = words(value);
    if args.is_empty() {
        return None;
    }
    let program = find_program(&args.remove(0), env, windows)?;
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
        if !candidate.starts_with('-') && !candidate.contains('=') {
            word = candidate;
        }
    }
    word
}

/// The compiler family from the program's name. Apple installs its clang
/// under the names `gcc` and `g++` too.
pub fn family_of(word: &str, target: &str) -> Family {
    let file = word
        .rsplit(['/', '\\'])
        .next()
        .unwrap_or(word)
        .to_ascii_lowercase();
    let stem = file.strip_suffix(".exe").unwrap_or(&file);
    if stem == "cl" {
        Family::Msvc
    } else if stem.starts_with("clang-cl") {
        Family::ClangCl
    } else if stem.contains("clang")
        || (target.contains("apple") && (stem == "g++" || stem == "gcc"))
    {
        Family::Clang
    } else if stem.contains("g++") || stem.contains("gcc") {
        Family::Gcc
    } else {
        Family::Other
    }
}

/// A program by path, or else looked up in `PATH` (adding `.exe` on
/// Windows when the name has no extension).
pub fn find_program(name: &str, env: &Env, windows: bool) -> Option<PathBuf> {
    let with_exe = windows && Path::new(name).extension().is_none();
    let candidates = |base: PathBuf| {
        let mut exe = base.clone().into_os_string();
        exe.push(".exe");
        let exe = PathBuf::from(exe);
        if base.is_file() {
            Some(base)
        } else if with_exe && exe.is_file() {
            Some(exe)
        } else {
            None
        }
    };
    if name.contains('/') || (windows && name.contains('\\')) {
        return candidates(PathBuf::from(name));
    }
    for dir in &env.path {
        if let Some(found) = candidates(dir.join(name)) {
            return Some(found);
        }
    }
    None
}

/// `cl.exe` of a developer prompt (`VCToolsInstallDir` set, environment
/// used as it is), else of the Visual Studio installation, with `INCLUDE`
/// set to its C++ library and the Windows SDK.
pub fn find_msvc(env: &Env, target: &str, host: &str) -> Option<Tool> {
    if env.var("VCToolsInstallDir").is_some() {
        let program = find_program("cl.exe", env, true)?;
        return Some(Tool::new(program, "developer prompt".to_owned()));
    }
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

/// `VC\Tools\MSVC\<default version>` of a Visual Studio installation.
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

/// `<kits>\Include\<version>` with the highest version that has `ucrt`.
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

/// The archiver: the `AR` variables, else what goes with the compiler.
fn find_archiver(
    env: &Env,
    compiler: &Tool,
    family: Family,
    target: &str,
    host: &str,
) -> Result<Tool, String> {
    let windows = host.contains("windows");
    if let Some((name, value)) = tool_var(env, "AR", target, host) {
        let origin = format!("{name}={value}");
        return tool_from_value(&value, env, windows, origin.clone())
            .ok_or_else(|| format!("error: the archiver {origin} does not exist"));
    }
    let names = if !target.contains("msvc") {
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
    for name in names {
        if let Some(program) = find_program(name, env, windows) {
            return Ok(Tool::new(program, format!("{name} on PATH")));
        }
    }
    Err(format!(
        "error: no archiver found: tried {} and {} on PATH; set AR to one",
        names[0], names[1]
    ))
}

/// The compiler's flags before the source: language, code generation,
/// optimisation, include folders, the user's flags, and LTO off again.
pub fn flags(family: Family, target: &str, library: &Library, user: &[String]) -> Vec<String> {
    let mut flags: Vec<String> = Vec::new();
    let msvc_style = matches!(family, Family::Msvc | Family::ClangCl);
    if msvc_style {
        for flag in [
            "/nologo",
            "/std:c++20",
            "/EHsc",
            "/MD",
            msvc_opt_flag(library.opt_flag),
            "/DNDEBUG",
            "/utf-8",
        ] {
            flags.push(flag.to_owned());
        }
    } else {
        flags.push("-std=c++20".to_owned());
        if !target.contains("windows") {
            flags.push("-fPIC".to_owned());
        }
        flags.push(library.opt_flag.to_owned());
        flags.push("-DNDEBUG".to_owned());
        if target.contains("msvc") {
            // What clang-cl's /MD does: the DLL runtime that rustc links.
            for flag in ["-D_MT", "-D_DLL", "-Xclang", "--dependent-lib=msvcrt"] {
                flags.push(flag.to_owned());
            }
        }
    }
    let include = if msvc_style { "/I" } else { "-I" };
    for dir in &library.include_dirs {
        flags.push(format!("{include}{}", dir.display()));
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
    if target.contains("msvc") {
        return Runtime::Nothing;
    }
    let mut libcxx = family != Family::Gcc
        && (target.contains("apple")
            || target.contains("freebsd")
            || target.contains("openbsd")
            || target.contains("gnullvm"));
    for flag in user {
        if let Some(stdlib) = flag.strip_prefix("-stdlib=") {
            libcxx = stdlib == "libc++";
        }
    }
    let name = if libcxx { "c++" } else { "stdc++" };
    if target.contains("windows") {
        Runtime::Static(name)
    } else {
        Runtime::Shared(name)
    }
}

/// The compiler's arguments for one translation unit, after the tool's own.
pub fn compile_args(plan: &Plan, source: &Path, object: &Path) -> Vec<OsString> {
    let mut args: Vec<OsString> = Vec::new();
    for flag in &plan.flags {
        args.push(flag.into());
    }
    if matches!(plan.family, Family::Msvc | Family::ClangCl) {
        args.push("/c".into());
        args.push(source.into());
        let mut out = OsString::from("/Fo");
        out.push(object);
        args.push(out);
    } else {
        args.push("-c".into());
        args.push(source.into());
        args.push("-o".into());
        args.push(object.into());
    }
    args
}

/// The archiver's arguments after the tool's own: `lib.exe` style for `lib`, `llvm-lib`; `ar` style otherwise.
pub fn archive_args(plan: &Plan, objects: &[PathBuf]) -> Vec<OsString> {
    let mut args: Vec<OsString> = Vec::new();
    let name = plan.archiver.program.file_stem().unwrap_or_default();
    let name = name.to_string_lossy().to_ascii_lowercase();
    if name == "lib" || name.ends_with("-lib") || name.contains("-lib-") {
        args.push("/nologo".into());
        let mut out = OsString::from("/OUT:");
        out.push(&plan.archive);
        args.push(out);
    } else {
        args.push("crs".into());
        args.push(plan.archive.clone().into());
    }
    for object in objects {
        args.push(object.into());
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
    if host.contains("apple") {
        "  macOS: xcode-select --install (Apple's command line tools; clang 14 or newer)"
    } else if host.contains("windows-msvc") {
        "  Windows: Visual Studio 2022 or its Build Tools with the \"Desktop development with C++\" workload\n  \
         (winget install Microsoft.VisualStudio.2022.BuildTools), or LLVM's clang-cl"
    } else if host.contains("windows") {
        "  Windows (GNU): MSYS2, then pacman -S mingw-w64-ucrt-x86_64-gcc"
    } else if host.contains("linux") {
        "  Debian/Ubuntu: sudo apt-get install g++\n  Fedora: sudo dnf install gcc-c++"
    } else if host.contains("bsd") {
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
    let (name, marker, minimum) = if version_text.contains("Apple clang") {
        ("Apple clang", "clang version", (14, 0))
    } else if version_text.contains("clang version") {
        ("clang", "clang version", (13, 0))
    } else if version_text.contains("Microsoft") {
        ("MSVC", "Version", (19, 30))
    } else if version_text.contains("Free Software Foundation") {
        // `g++ (Debian 10.2.1-6) 10.2.1 20210110`
        ("g++", ")", (11, 0))
    } else {
        return None;
    };
    let start = version_text.find(marker)? + marker.len();
    let rest = version_text[start..].trim_start();
    let end = rest
        .find(|c: char| !c.is_ascii_digit() && c != '.')
        .unwrap_or(rest.len());
    let number = &rest[..end];
    let mut parts = number.split('.');
    let major: usize = parts.next()?.parse().ok()?;
    let minor: usize = parts.next().unwrap_or("0").parse().unwrap_or(0);
    if (major, minor) < minimum {
        Some(format!("{name} {number}"))
    } else {
        None
    }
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
    let jobs = env
        .var("NUM_JOBS")
        .map_or(1, |n| n.trim().parse().unwrap_or(1));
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
        let _ = writeln!(
            text,
            "#include \"{}\"",
            swap_char(&source.display().to_string(), '\\', '/')
        );
        sources.push(source.clone());
        let boundary = total * (units.len() as u64 + 1) / count as u64;
        if k + 1 == library.sources.len() || (done >= boundary && units.len() + 1 < count) {
            let file = library
                .out_dir
                .join(format!("{}_{}.cpp", library.name, units.len()));
            fs::write(&file, &text)
                .map_err(|e| format!("error: cannot write {}: {e}", file.display()))?;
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
    fs::metadata(file).map_or(1, |m| m.len().max(1))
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
    let mut running: Vec<(PathBuf, io::Result<Child>)> = Vec::new();
    for unit in units {
        let object = unit.file.with_extension(plan.object_ext);
        let child = command(&plan.compiler)
            .args(compile_args(plan, &unit.file, &object))
            .spawn();
        running.push((object, child));
    }
    let mut objects = Vec::new();
    let mut failure = None;
    for (k, (object, child)) in running.into_iter().enumerate() {
        let result = child.and_then(Child::wait_with_output);
        if failure.is_none() {
            failure = compile_failure(plan, &units[k], &result);
        }
        objects.push(object);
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
        let _ = writeln!(
            message,
            "error: {who} is {old}, too old for C++20: this build needs {MINIMUM} or newer."
        );
        let _ = writeln!(
            message,
            "install a newer one, or point CXX at one:\n{}",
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
    let _ = writeln!(
        message,
        "error: {who} failed ({}) on {}, which includes {sources}:",
        output.status,
        unit.file.display(),
    );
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
    let output = command(&plan.archiver)
        .args(archive_args(plan, objects))
        .output()
        .map_err(|e| format!("error: cannot run {who}: {e}"))?;
    if output.status.success() {
        return Ok(());
    }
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
        .arg(format!("-print-file-name=lib{name}.a"))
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

// The probes below run only on Windows hosts, the only place they can run,
// and are compiled elsewhere only into the tests, so that they are checked
// everywhere; the parsers of their output are tested on every host.

/// For MSVC targets outside a developer prompt: the Visual Studio
/// installation and the Windows SDK root.
#[cfg(any(windows, test))]
fn with_visual_studio(mut env: Env) -> Env {
    let target = env.var("TARGET").unwrap_or_default();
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
            .unwrap_or_else(|| r"C:\Program Files (x86)".to_owned()),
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

#[cfg_attr(not(windows), allow(dead_code))]
pub fn first_line(text: &str) -> Option<&str> {
    text.lines().map(str::trim).find(|line| !line.is_empty())
}

/// The `KitsRoot10` value in the output of `reg query`.
#[cfg_attr(not(windows), allow(dead_code))]
pub fn kits_root_from_reg(text: &str) -> Option<PathBuf> {
    let line = text
        .lines()
        .find(|line| line.trim_start().starts_with("KitsRoot10"))?;
    let value = line.split("REG_SZ").nth(1)?.trim();
    (!value.is_empty()).then(|| PathBuf::from(value))
}
