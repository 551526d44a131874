//! Runs every compile-fail case under `tests/ui/cases` (see tests/ui/README.md).

use std::io::Write;
use std::path::Path;

/// Printed straight to the terminal: the test harness hides `println!` output
/// of passing tests, and a skip must be seen.
fn notice(text: &str) {
    let _ = writeln!(std::io::stderr(), "{text}");
}

#[test]
fn compile_fail_cases() {
    let config = ui::Config::from_env(Path::new(env!("CARGO_MANIFEST_DIR")));
    let release = ui::rustc_release(&config.rustc).unwrap_or_else(|e| panic!("{e}"));
    if !ui::is_stable_release(&release) {
        notice(&format!(
            "note: skipping the compile-fail cases on rustc {release}: their diagnostics are recorded \
             with a stable toolchain and differ between releases (run `cargo +stable test -p ui`)"
        ));
        return;
    }
    let report = ui::run(&config).unwrap_or_else(|e| panic!("{e}"));
    print!("{}", report.render());
    if config.bless && report.failures() == 0 {
        notice(
            "note: QUARVEL_BLESS is set; review the changed .stderr files before committing them",
        );
    }
    assert_eq!(
        report.failures(),
        0,
        "compile-fail cases failed; see the report above"
    );
}
