//! Detects whether the compiler accepts the unstable generic member access of
//! `core::error::Error` (`provide` and `Request`). When it does, the crate is
//! built with `--cfg quarvel_nightly`: it offers `QuarvelProvide`, and
//! `provide_fn!` keeps the `provide` methods the derive generates.

use std::env;
use std::fs;
use std::path::PathBuf;
use std::process::{Command, Stdio};

const PROBE: &str = r#"
#![no_std]
#![feature(error_generic_member_access)]

use core::error::{Error, Request};
use core::fmt::{self, Debug, Display};

struct Probe {
    code: u32,
}

impl Debug for Probe {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("Probe")
    }
}

impl Display for Probe {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("Probe")
    }
}

impl Error for Probe {
    fn provide<'a>(&'a self, request: &mut Request<'a>) {
        request.provide_ref::<u32>(&self.code);
    }
}

pub fn forward<'a>(error: &'a (dyn Error + 'static), request: &mut Request<'a>) {
    error.provide(request);
}

pub fn request<'a>(error: &'a (dyn Error + 'static)) -> Option<&'a u32> {
    core::error::request_ref::<u32>(error)
}
"#;

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-env-changed=RUSTC_BOOTSTRAP");
    println!("cargo:rustc-check-cfg=cfg(quarvel_nightly)");
    if compiler_accepts_probe() {
        println!("cargo:rustc-cfg=quarvel_nightly");
    }
}

// Compiles PROBE as a library with the compiler that builds this crate. Any
// failure to run it counts as "not accepted", so the crate still builds.
fn compiler_accepts_probe() -> bool {
    let Some(out_dir) = env::var_os("OUT_DIR").map(PathBuf::from) else {
        return false;
    };
    let probe_dir = out_dir.join("probe");
    if fs::create_dir_all(&probe_dir).is_err() {
        return false;
    }
    let source = probe_dir.join("probe.rs");
    if fs::write(&source, PROBE).is_err() {
        return false;
    }
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let mut command = Command::new(rustc);
    command
        .arg("--edition=2021")
        .arg("--crate-name=quarvel_probe")
        .arg("--crate-type=lib")
        .arg("--emit=metadata")
        .arg("--cap-lints=allow")
        .arg("--out-dir")
        .arg(&probe_dir)
        .arg(&source)
        .stdin(Stdio::null())
        .stdout(Stdio::null())
        .stderr(Stdio::null());
    if let Some(target) = env::var_os("TARGET") {
        command.arg("--target").arg(target);
    }
    command.status().is_ok_and(|status| status.success())
}
