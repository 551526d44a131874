//! Compiles the C++20 core listed in core/sources.txt into a static library
//! and links it, with the C++ runtime, into this proc-macro crate.
//!
//! Compiler: `$HOST_CXX` when cross-compiling (the proc-macro runs on the
//! host), otherwise `$CXX`, falling back to `c++`. `$CXXFLAGS` is appended
//! after the built-in flags, so it can override them. Archiver: `$AR` or `ar`.
//!
//! Optimisation: cargo builds proc-macros and build scripts at opt-level 0
//! even in release builds, so `OPT_LEVEL` says nothing useful here. The core is
//! always built with `OPT_FLAG`, chosen by measuring the core's compile time
//! against the time of one derive call.
//!
//! C++ runtime: `c++` (libc++) on Apple and the BSDs, or when CXXFLAGS asks
//! for `-stdlib=libc++`; `stdc++` everywhere else.

use std::env;
use std::fmt::Write as _;
use std::fs;
use std::io;
use std::num::NonZeroUsize;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::sync::{Mutex, PoisonError};
use std::thread;

/// `-Og`, chosen by what a user pays: the core's compile is paid on every
/// cold build, its run once per derive. With g++ 12 the core compiles in
/// 13.1 G instructions at `-Og` against 19.6 G at `-O1` and 14.5 G at `-O0`
/// (whose code is three times larger), nearly 2 s less than `-O1` per cold
/// build. Its derives run about 13% more instructions than at `-O1`; the hot
/// helpers (template emission, the wire encoding, token copies) are forced
/// inline so that this stays small: at N=300 a `cargo check` executes 0.2%
/// more instructions, which takes some 200,000 derives to add up to the
/// compile time saved. clang reads `-Og` as `-O1`.
const OPT_FLAG: &str = "-Og";
const LIBRARY: &str = "quarvel_core";
/// One translation unit: the core is compiled sequentially, so every further
/// unit only adds another parse of the standard headers and another copy of
/// the inline functions and instantiations the units share (measured at
/// `-O1`: 1 unit 6.9 s of CPU, 2 units 7.0 s, 4 units 9.1 s).
const MAX_UNITS: usize = 1;

fn main() {
    let manifest_dir = PathBuf::from(env_var("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env_var("OUT_DIR"));
    let core_dir = manifest_dir.join("core");
    let list = core_dir.join("sources.txt");

    println!("cargo:rerun-if-changed={}", list.display());
    for var in ["CXX", "HOST_CXX", "CXXFLAGS", "AR"] {
        println!("cargo:rerun-if-env-changed={var}");
    }
    for file in files_under(&core_dir.join("src")) {
        println!("cargo:rerun-if-changed={}", file.display());
    }

    let sources = read_source_list(&list);
    let compiler = Compiler::from_env(&core_dir.join("src"));
    let objects = compile_all(&compiler, &core_dir, &sources, &out_dir);
    archive(&objects, &out_dir);

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={LIBRARY}");
    println!("cargo:rustc-link-lib={}", cxx_runtime(&compiler.flags));
}

fn env_var(name: &str) -> String {
    env::var(name).unwrap_or_else(|_| panic!("quarvel_impl build: cargo did not set {name}"))
}

fn non_empty_env(name: &str) -> Option<String> {
    env::var(name).ok().filter(|v| !v.trim().is_empty())
}

/// The sources of the derive: every line of the list except comments, blank
/// lines and `tool:` lines (built only for the tests and tools).
fn read_source_list(list: &Path) -> Vec<String> {
    let text = fs::read_to_string(list)
        .unwrap_or_else(|e| panic!("quarvel_impl build: cannot read {}: {e}", list.display()));
    text.lines()
        .map(str::trim)
        .filter(|line| !line.is_empty() && !line.starts_with('#') && !line.starts_with("tool:"))
        .map(str::to_owned)
        .collect()
}

/// Every .cpp and .h file below `dir`, walked without recursion.
fn files_under(dir: &Path) -> Vec<PathBuf> {
    let mut files = Vec::new();
    let mut pending = vec![dir.to_path_buf()];
    while let Some(dir) = pending.pop() {
        let Ok(entries) = fs::read_dir(&dir) else {
            continue;
        };
        for entry in entries.flatten() {
            let path = entry.path();
            if path.is_dir() {
                pending.push(path);
            } else if matches!(path.extension().and_then(|e| e.to_str()), Some("cpp" | "h")) {
                files.push(path);
            }
        }
    }
    files.sort();
    files
}

struct Compiler {
    program: String,
    flags: Vec<String>,
}

impl Compiler {
    fn from_env(include_dir: &Path) -> Compiler {
        let cross = env::var("TARGET").ok() != env::var("HOST").ok();
        let chosen = if cross {
            non_empty_env("HOST_CXX")
        } else {
            non_empty_env("CXX")
        };
        let program = chosen.unwrap_or_else(|| "c++".to_owned());
        let mut flags: Vec<String> = ["-std=c++20", "-fPIC", OPT_FLAG, "-DNDEBUG"]
            .into_iter()
            .map(str::to_owned)
            .collect();
        flags.push(format!("-I{}", include_dir.display()));
        if let Some(extra) = non_empty_env("CXXFLAGS") {
            flags.extend(extra.split_whitespace().map(str::to_owned));
        }
        Compiler { program, flags }
    }

    fn compile(&self, source: &Path, object: &Path) -> Result<(), String> {
        let output = Command::new(&self.program)
            .args(&self.flags)
            .arg("-c")
            .arg(source)
            .arg("-o")
            .arg(object)
            .output()
            .map_err(|e| self.spawn_failure(&e))?;
        if output.status.success() {
            return Ok(());
        }
        Err(format!(
            "quarvel_impl build: the C++ compiler `{}` failed on {} ({}):\n{}",
            self.program,
            source.display(),
            output.status,
            String::from_utf8_lossy(&output.stderr)
        ))
    }

    fn spawn_failure(&self, e: &io::Error) -> String {
        let hint = if e.kind() == io::ErrorKind::NotFound {
            "; install a C++20 compiler or point CXX at one"
        } else {
            ""
        };
        format!(
            "quarvel_impl build: cannot run the C++ compiler `{}`: {e}{hint}",
            self.program
        )
    }
}

/// Compiles the sources as unity translation units, one per job (`NUM_JOBS`),
/// in parallel: the standard headers the core uses are then parsed once per
/// job instead of once per source, which is most of the core's compile time.
/// Panics with the first failure in list order.
fn compile_all(
    compiler: &Compiler,
    core_dir: &Path,
    sources: &[String],
    out_dir: &Path,
) -> Vec<PathBuf> {
    let jobs = non_empty_env("NUM_JOBS")
        .and_then(|n| n.trim().parse::<usize>().ok())
        .unwrap_or_else(|| thread::available_parallelism().map_or(1, NonZeroUsize::get))
        .clamp(1, sources.len().max(1))
        .min(MAX_UNITS);
    let units = unity_units(core_dir, sources, jobs, out_dir);
    let objects: Vec<PathBuf> = (0..units.len())
        .map(|k| out_dir.join(format!("unity_{k}.o")))
        .collect();
    let failures: Mutex<Vec<(usize, String)>> = Mutex::new(Vec::new());
    thread::scope(|scope| {
        for (k, unit) in units.iter().enumerate() {
            let (object, failures) = (&objects[k], &failures);
            scope.spawn(move || {
                if let Err(message) = compiler.compile(&unit.file, object) {
                    let message = format!(
                        "{message}\n(translation unit of: {})",
                        unit.sources.join(", ")
                    );
                    failures
                        .lock()
                        .unwrap_or_else(PoisonError::into_inner)
                        .push((k, message));
                }
            });
        }
    });
    let mut failures = failures
        .into_inner()
        .unwrap_or_else(PoisonError::into_inner);
    failures.sort();
    if let Some((_, message)) = failures.into_iter().next() {
        panic!("{message}");
    }
    objects
}

/// One generated translation unit that includes a run of the sources.
struct UnityUnit {
    file: PathBuf,
    sources: Vec<String>,
}

/// Splits the source list into `count` contiguous runs of about equal size
/// and writes a file including each run.
fn unity_units(
    core_dir: &Path,
    sources: &[String],
    count: usize,
    out_dir: &Path,
) -> Vec<UnityUnit> {
    let sizes: Vec<u64> = sources
        .iter()
        .map(|s| fs::metadata(core_dir.join(s)).map_or(1, |m| m.len().max(1)))
        .collect();
    let total: u64 = sizes.iter().sum();
    let mut units: Vec<UnityUnit> = Vec::new();
    let mut current: Vec<String> = Vec::new();
    let mut done: u64 = 0;
    for (source, size) in sources.iter().zip(&sizes) {
        current.push(source.clone());
        done += size;
        let boundary = total * (units.len() as u64 + 1) / count as u64;
        if done >= boundary && units.len() + 1 < count {
            units.push(write_unit(
                core_dir,
                std::mem::take(&mut current),
                units.len(),
                out_dir,
            ));
        }
    }
    if !current.is_empty() {
        units.push(write_unit(core_dir, current, units.len(), out_dir));
    }
    units
}

fn write_unit(core_dir: &Path, sources: Vec<String>, index: usize, out_dir: &Path) -> UnityUnit {
    let file = out_dir.join(format!("unity_{index}.cpp"));
    let mut text = String::new();
    for source in &sources {
        // Writing into a String cannot fail.
        let _ = writeln!(text, "#include \"{}\"", core_dir.join(source).display());
    }
    fs::write(&file, text)
        .unwrap_or_else(|e| panic!("quarvel_impl build: cannot write {}: {e}", file.display()));
    UnityUnit { file, sources }
}

fn archive(objects: &[PathBuf], out_dir: &Path) {
    let program = non_empty_env("AR").unwrap_or_else(|| "ar".to_owned());
    let library = out_dir.join(format!("lib{LIBRARY}.a"));
    // `ar` adds to an existing archive; start fresh so no stale member stays.
    let _ = fs::remove_file(&library);
    let output = Command::new(&program)
        .arg("crs")
        .arg(&library)
        .args(objects)
        .output()
        .unwrap_or_else(|e| panic!("quarvel_impl build: cannot run the archiver `{program}`: {e}"));
    assert!(
        output.status.success(),
        "quarvel_impl build: the archiver `{program}` failed on {} ({}):\n{}",
        library.display(),
        output.status,
        String::from_utf8_lossy(&output.stderr)
    );
}

fn cxx_runtime(flags: &[String]) -> &'static str {
    let target = env::var("TARGET").unwrap_or_default();
    let libcxx_target = ["apple", "freebsd", "openbsd"]
        .iter()
        .any(|os| target.contains(os));
    if libcxx_target || flags.iter().any(|f| f == "-stdlib=libc++") {
        "c++"
    } else {
        "stdc++"
    }
}
