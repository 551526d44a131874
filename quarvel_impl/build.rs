//! Compiles the C++20 core listed in core/sources.txt into a static library
//! and links it, with the C++ runtime, into this proc-macro crate. How the
//! compiler, its flags, the archiver and the runtime are found is in
//! build/cxx.rs (shared with other build scripts of the workspace).
//!
//! Optimisation: cargo builds proc-macros and build scripts at opt-level 0
//! even in release builds, so `OPT_LEVEL` says nothing useful here. The core is
//! always built with the flags of `OPT`, chosen per compiler by measuring the
//! core's compile against its run over the derives of a check.

#[path = "build/cxx.rs"]
mod cxx;
#[path = "build/source_list.rs"]
mod source_list;

use std::path::PathBuf;
use std::process;

/// The optimisation flag per compiler, chosen by what a user pays: the
/// core's compile on every cold build, its run on every derive of every
/// check. Measured on one unit of the core (compiler instructions, callgrind)
/// and on a `cargo check` of 300 generated error types (rustc's instructions
/// with the derive running; 2.71 G for hand-written impls):
///
/// | compiler, flag | compile | the core's run, 300 derives | check of 300 types |
/// |---|---|---|---|
/// | g++ 12 `-Og` | 5.0 G | 43 M | 3.448 G |
/// | g++ 12 `-O0` | 4.1 G | 128 M | 3.533 G |
/// | g++ 12 `-O1` | 8.8 G | 38 M | 3.443 G |
/// | clang 14 `-O0` | 2.0 G | 177 M | 3.582 G |
/// | clang 14 `-O1` (also what it makes of `-Og`) | 11.2 G | 41 M | 3.447 G |
///
/// - g++: `-Og`. Its `-O0` saves 0.9 G (about 0.25 s) per cold build but
///   costs 0.28 M instructions more per derive, made up after some 3,000
///   derives; `-O1` costs 3.8 G (about 1 s) more per cold build to save
///   0.02 M instructions per derive, some 190,000 derives to make up for
///   it. The hot helpers of the core are forced inline so that `-Og` code
///   stays close to `-O1` code.
/// - clang and Apple clang: `-O1` (what they make of `-Og`). Their `-O0`
///   would take 9.2 G (about 2.5 s) less per cold build, but it costs 0.45 M
///   instructions more per derive: a check of 300 types would run 1.323
///   times the hand-written floor instead of 1.274, and a derive's cost is
///   paid on every check and every expansion in the editor, some 20,000
///   derives to make up for the cold build. The run cost of the derive is
///   kept; `CXXFLAGS=-O0` comes after this flag and wins where a user
///   prefers the cheaper cold build.
/// - clang-cl is clang: its `/O1` follows the clang flag.
/// - cl.exe: `/O1`, its lightest optimising level (it has nothing between
///   none and size-first). MSVC cannot be measured on this project's
///   machine; its `/Od` inlines nothing at all, not even the
///   containers' accessors, so it stays optimised.
const OPT: cxx::Opt = cxx::Opt {
    gcc: "-Og",
    clang: "-O1",
    msvc: "/O1",
};
const LIBRARY: &str = "quarvel_core";
/// Two translation units at most. At `-j1` cargo gives the build script one
/// job and the core is one unit: every further unit adds another parse of
/// the standard headers and another copy of the inline functions the units
/// share. With more jobs two units compile side by side, which brings the
/// stack's wall time below that of a syn-based derive (N=300 benchmark on 15
/// cores: 2.25 s against 2.66 s; one unit 3.30 s) for 0.3 s more CPU; a
/// third unit saves another 0.3 s of wall time for 0.6 s more CPU.
/// (Measured on the earlier, larger core; with the present one the stack
/// takes 1.7 s of wall time at -j15 against 4.3 s for the syn-based derive,
/// and a unit's share of the headers is far smaller.)
const MAX_UNITS: usize = 2;

fn main() {
    let core_dir = match std::env::var_os("CARGO_MANIFEST_DIR") {
        Some(dir) => PathBuf::from(dir).join("core"),
        None => fail("error: CARGO_MANIFEST_DIR is not set: this runs as a cargo build script"),
    };
    let list = core_dir.join("sources.txt");
    let library = cxx::Library {
        name: LIBRARY,
        sources: match source_list::read(&list, source_list::Take::Derive) {
            Ok(sources) => sources,
            Err(message) => fail(&message),
        },
        include_dirs: vec![core_dir.join("src")],
        out_dir: PathBuf::from(std::env::var_os("OUT_DIR").unwrap_or_default()),
        opt: OPT,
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
