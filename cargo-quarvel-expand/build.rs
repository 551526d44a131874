//! Compiles the derive's C++ core together with the viewer's own C++ (the
//! item scan and the C entry in `quarvel_impl/core/tools`) into one static
//! library, with the same compiler logic as the build script of
//! `quarvel_impl`.

#[path = "../quarvel_impl/build/cxx.rs"]
mod cxx;
#[path = "../quarvel_impl/build/source_list.rs"]
mod source_list;

use std::path::PathBuf;
use std::process;

const LIBRARY: &str = "quarvel_expand";
/// The viewer's C++ beyond the core, relative to the core's folder.
const VIEWER_SOURCES: [&str; 2] = ["tools/expand_tool.cpp", "tools/expand_ffi.cpp"];

fn main() {
    let Some(manifest_dir) = std::env::var_os("CARGO_MANIFEST_DIR") else {
        fail("error: CARGO_MANIFEST_DIR is not set: this runs as a cargo build script")
    };
    let core_dir = PathBuf::from(manifest_dir).join("../quarvel_impl/core");
    let list = core_dir.join("sources.txt");
    // The tools' lexer and printer too: the viewer lexes whole files and
    // prints code as text.
    let mut sources = source_list::read(&list, source_list::Take::WithTools)
        .unwrap_or_else(|message| fail(&message));
    sources.extend(VIEWER_SOURCES.iter().map(|source| core_dir.join(source)));
    let library = cxx::Library {
        name: LIBRARY,
        sources,
        include_dirs: vec![core_dir.join("src"), core_dir.join("tools")],
        out_dir: PathBuf::from(std::env::var_os("OUT_DIR").unwrap_or_default()),
        opt: cxx::Opt {
            gcc: "-O1",
            clang: "-O1",
            msvc: "/O1",
        },
        max_units: 4,
    };
    if let Err(message) = cxx::build(&library) {
        fail(&message);
    }
    for watched in [list, core_dir.join("src"), core_dir.join("tools")] {
        println!("cargo:rerun-if-changed={}", watched.display());
    }
}

fn fail(message: &str) -> ! {
    eprintln!("{message}");
    process::exit(1)
}
