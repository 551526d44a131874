//! Laying generated code out with rustfmt when it is there.

use std::env;
use std::io::Write;
use std::process::{Command, Stdio};
use std::thread;

/// `code` as rustfmt lays it out (`$RUSTFMT`, else `rustfmt` from `PATH`,
/// edition 2021), or `None` when rustfmt is absent or rejects the text. A
/// `rustfmt.toml` of the current folder applies, as to rustfmt itself.
pub fn rustfmt(code: &str) -> Option<String> {
    let program = env::var_os("RUSTFMT").unwrap_or_else(|| "rustfmt".into());
    let mut child = Command::new(program)
        .args(["--edition", "2021"])
        .stdin(Stdio::piped())
        .stdout(Stdio::piped())
        .stderr(Stdio::null())
        .spawn()
        .ok()?;
    let mut stdin = child.stdin.take()?;
    let input = code.to_owned();
    // Written from another thread, so that a large output cannot block
    // rustfmt while the input is still being written.
    let writer = thread::spawn(move || stdin.write_all(input.as_bytes()));
    let output = child.wait_with_output().ok()?;
    let written = writer.join().ok()?.is_ok();
    if !written || !output.status.success() {
        return None;
    }
    String::from_utf8(output.stdout).ok()
}
