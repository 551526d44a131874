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

const OPT_FLAG: &str = "-O1";
const LIBRARY: &str = "quarvel_core";
/// Past four translation units the wall time of the core's build stops
/// falling (each unit parses the same standard headers again) while its CPU
/// time keeps rising; measured on 15 cores: 1 unit 6.8 s, 2 units 4.2 s,
/// 4 units 2.9 s, 15 units 2.8 s wall for 6.9 s, 7.0 s, 9.1 s, 15.8 s CPU.
const MAX_UNITS: usize = 4;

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
