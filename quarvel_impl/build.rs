//! Compiles the C++20 core listed in core/sources.txt into a static library
//! and links it, with the C++ runtime, into this proc-macro crate. How the
//! compiler, its flags, the archiver and the runtime are found is in
//! build/cxx.rs (shared with other build scripts of the workspace).
//!
//! Optimisation: cargo builds proc-macros and build scripts at opt-level 0
//! even in release builds, so `OPT_LEVEL` says nothing useful here. The core is
//! always built with `OPT_FLAG`, chosen by measuring the core's compile time
//! against the time of one derive call.

#[path = "build/cxx.rs"]
mod cxx;
#[path = "build/source_list.rs"]
mod source_list;

use std::path::PathBuf;
use std::process;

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
/// Two translation units at most. At `-j1` cargo gives the build script one
/// job and the core is one unit: every further unit adds another parse of
/// the standard headers and another copy of the inline functions the units
/// share. With more jobs two units compile side by side, which brings the
/// stack's wall time below that of a syn-based derive (N=300 benchmark on 15
/// cores: 2.25 s against 2.66 s; one unit 3.30 s) for 0.3 s more CPU; a
/// third unit saves another 0.3 s of wall time for 0.6 s more CPU.
const MAX_UNITS: usize = 2;

fn main() {
    let core_dir = match std::env::var_os("CARGO_MANIFEST_DIR") {
        Some(dir) => PathBuf::from(dir).join("core"),
        None => fail("error: CARGO_MANIFEST_DIR is not set: this runs as a cargo build script"),
    };
    let list = core_dir.join("sources.txt");
    let library = cxx::Library {
        name: LIBRARY,
        sources: source_list::read(&list, source_list::Take::Derive)
            .unwrap_or_else(|message| fail(&message)),
        include_dirs: vec![core_dir.join("src")],
        out_dir: PathBuf::from(std::env::var_os("OUT_DIR").unwrap_or_default()),
        opt_flag: OPT_FLAG,
        max_units: MAX_UNITS,
    };
    if let Err(message) = cxx::build(&library) {
        fail(&message);
    }
    println!("cargo:rerun-if-changed={}", list.display());
    println!("cargo:rerun-if-changed={}", core_dir.join("src").display());
}

/// Ends the build with one message and no panic backtrace.
fn fail(message: &str) -> ! {
    eprintln!("{message}");
    process::exit(1)
}
