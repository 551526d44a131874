//! Compiling one case with rustc and judging its diagnostics.

use std::fs;
use std::io::Read;
use std::process::{Command, Stdio};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::time::{Duration, Instant};

use crate::normalize::Placeholders;
use crate::{diff, Case, CasePlaceholders, Config, Derive};

/// How one case turned out.
#[derive(Debug, Clone, PartialEq, Eq)]
pub enum Outcome {
    /// The diagnostics match the stored ones.
    Matched,
    /// `QUARVEL_BLESS` stored new diagnostics (`created` when there were none).
    Blessed {
        created: bool,
    },
    Mismatch {
        expected: String,
        actual: String,
    },
    /// There is no `.stderr` yet and blessing is off.
    MissingExpectation {
        actual: String,
    },
    /// rustc accepted the case.
    CompiledCleanly {
        stderr: String,
    },
    /// rustc could not be run, or hung.
    Broken(String),
}

impl Outcome {
    pub fn is_failure(&self) -> bool {
        !matches!(self, Outcome::Matched | Outcome::Blessed { .. })
    }

    pub fn label(&self) -> &'static str {
        match self {
            Outcome::Matched => "ok",
            Outcome::Blessed { created: true } => "created",
            Outcome::Blessed { created: false } => "blessed",
            Outcome::Mismatch { .. } => "MISMATCH",
            Outcome::MissingExpectation { .. } => "NO-STDERR",
            Outcome::CompiledCleanly { .. } => "COMPILED",
            Outcome::Broken(_) => "BROKEN",
        }
    }

    /// What to show about a failed case; nothing for one that passed.
    pub fn details(&self, case: &Case) -> Option<String> {
        let expected = case.expected_path();
        match self {
            Outcome::Matched | Outcome::Blessed { .. } => None,
            Outcome::Mismatch {
                expected: want,
                actual,
            } => Some(format!(
                "diagnostics differ from {} (QUARVEL_BLESS=1 stores the actual ones):\n{}",
                expected.display(),
                diff::unified(want, actual)
            )),
            Outcome::MissingExpectation { actual } => Some(format!(
                "{} does not exist; run with QUARVEL_BLESS=1 to store these diagnostics:\n{actual}",
                expected.display()
            )),
            Outcome::CompiledCleanly { stderr } => Some(format!(
                "expected a compile error, but rustc accepted the case\n{stderr}"
            )),
            Outcome::Broken(why) => Some(format!("{why}\n")),
        }
    }
}

/// Checks every case, at most `config.jobs` at a time; outcomes come back in case order.
pub fn check_all(
    cases: &[Case],
    derive: &Derive,
    paths: &CasePlaceholders,
    config: &Config,
) -> Vec<Outcome> {
    let next = AtomicUsize::new(0);
    let slots: Mutex<Vec<Option<Outcome>>> = Mutex::new(vec![None; cases.len()]);
    let workers = config.jobs.clamp(1, cases.len().max(1));
    std::thread::scope(|scope| {
        for _ in 0..workers {
            scope.spawn(|| loop {
                let index = next.fetch_add(1, Ordering::Relaxed);
                let Some(case) = cases.get(index) else { break };
                let outcome = check_case(case, derive, paths, config);
                slots.lock().unwrap_or_else(|e| e.into_inner())[index] = Some(outcome);
            });
        }
    });
    slots
        .into_inner()
        .unwrap_or_else(|e| e.into_inner())
        .into_iter()
        .map(|slot| {
            slot.unwrap_or_else(|| Outcome::Broken("the worker checking this case stopped".into()))
        })
        .collect()
}

/// Compiles one case and compares (or, when blessing, stores) its diagnostics.
pub fn check_case(
    case: &Case,
    derive: &Derive,
    paths: &CasePlaceholders,
    config: &Config,
) -> Outcome {
    let (succeeded, raw) = match run_rustc(case, derive, config) {
        Ok(result) => result,
        Err(why) => return Outcome::Broken(why),
    };
    let placeholders = Placeholders::new(
        &case.dir().display().to_string(),
        &paths.workspace,
        paths.sysroot.as_deref(),
    );
    let actual = placeholders.apply(&raw);
    if succeeded {
        return Outcome::CompiledCleanly { stderr: actual };
    }
    let expected_path = case.expected_path();
    let stored = fs::read_to_string(&expected_path).ok();
    let expected = stored
        .as_deref()
        .map(|text| Placeholders::default().apply(text));
    if expected.as_deref() == Some(actual.as_str()) {
        return Outcome::Matched;
    }
    if config.bless {
        return match fs::write(&expected_path, &actual) {
            Ok(()) => Outcome::Blessed {
                created: stored.is_none(),
            },
            Err(e) => Outcome::Broken(format!("cannot write {}: {e}", expected_path.display())),
        };
    }
    match expected {
        Some(expected) => Outcome::Mismatch { expected, actual },
        None => Outcome::MissingExpectation { actual },
    }
}

/// Runs rustc on the case; returns whether it compiled and what it printed on stderr.
fn run_rustc(case: &Case, derive: &Derive, config: &Config) -> Result<(bool, String), String> {
    let out_dir = derive
        .deps_dir
        .parent()
        .unwrap_or(&derive.deps_dir)
        .join("ui-cases")
        .join(&case.group)
        .join(&case.stem);
    fs::create_dir_all(&out_dir)
        .map_err(|e| format!("cannot create {}: {e}", out_dir.display()))?;
    let mut command = Command::new(&config.rustc);
    command
        .args([
            "--edition",
            "2021",
            "--crate-type",
            "lib",
            "--emit=metadata",
            "--error-format=human",
            "--color=never",
        ])
        .arg("--crate-name")
        .arg(case.crate_name())
        .arg("--out-dir")
        .arg(&out_dir)
        .arg("--extern")
        .arg(format!("quarvel={}", derive.rlib.display()))
        .arg("-L")
        .arg(format!("dependency={}", derive.deps_dir.display()))
        .arg(&case.source)
        // A panicking derive should read the same everywhere.
        .env("RUST_BACKTRACE", "0")
        .stdin(Stdio::null())
        .stdout(Stdio::null())
        .stderr(Stdio::piped());
    run_with_timeout(&mut command, config.timeout)
}

/// Starts the command. A program that was written just before (the test
/// fixtures' fake compilers) can be briefly busy: another thread's fork may
/// still hold it open for writing until its exec, and exec then fails with
/// ETXTBSY. That is retried a few times; every other failure is final.
fn spawn(command: &mut Command) -> Result<std::process::Child, String> {
    const TEXT_FILE_BUSY: i32 = 26;
    let mut tries = 0;
    loop {
        match command.spawn() {
            Ok(child) => return Ok(child),
            Err(e) if e.raw_os_error() == Some(TEXT_FILE_BUSY) && tries < 20 => {
                tries += 1;
                std::thread::sleep(Duration::from_millis(25));
            }
            Err(e) => return Err(format!("cannot run {command:?}: {e}")),
        }
    }
}

fn run_with_timeout(command: &mut Command, timeout: Duration) -> Result<(bool, String), String> {
    let mut child = spawn(command)?;
    let mut stderr = child
        .stderr
        .take()
        .ok_or("rustc's stderr was not captured")?;
    // Drain stderr on its own thread so a chatty rustc never blocks on a full pipe.
    let reader = std::thread::spawn(move || {
        let mut bytes = Vec::new();
        let _ = stderr.read_to_end(&mut bytes);
        bytes
    });
    let started = Instant::now();
    let status = loop {
        match child.try_wait() {
            Ok(Some(status)) => break status,
            Ok(None) if started.elapsed() > timeout => {
                let _ = child.kill();
                let _ = child.wait();
                let _ = reader.join();
                return Err(format!(
                    "rustc did not finish within {}s: {command:?}",
                    timeout.as_secs()
                ));
            }
            Ok(None) => std::thread::sleep(Duration::from_millis(10)),
            Err(e) => return Err(format!("cannot wait for rustc: {e}")),
        }
    };
    let bytes = reader
        .join()
        .map_err(|_| "the stderr reader panicked".to_string())?;
    Ok((
        status.success(),
        String::from_utf8_lossy(&bytes).into_owned(),
    ))
}

#[cfg(test)]
mod tests {
    use super::*;
    use std::path::{Path, PathBuf};

    /// A case directory of its own, and a config whose rustc is the real one.
    struct Fixture {
        root: PathBuf,
        config: Config,
        derive: Derive,
        paths: CasePlaceholders,
    }

    impl Fixture {
        fn new(name: &str) -> Fixture {
            let root = std::env::temp_dir()
                .join(format!("quarvel-ui-compile-{name}-{}", std::process::id()));
            let _ = fs::remove_dir_all(&root);
            fs::create_dir_all(root.join("cases/demo")).unwrap();
            fs::create_dir_all(root.join("target/deps")).unwrap();
            let mut config = Config::from_env(&root.join("tests/ui"));
            config.bless = false;
            // These cases never name `quarvel`, so the library need not exist.
            let derive = Derive {
                rlib: root.join("target/deps/libquarvel-0.rlib"),
                deps_dir: root.join("target/deps"),
            };
            let paths = CasePlaceholders {
                workspace: root.display().to_string(),
                sysroot: None,
            };
            Fixture {
                root,
                config,
                derive,
                paths,
            }
        }

        fn case(&self, stem: &str, source: &str) -> Case {
            let path = self.root.join("cases/demo").join(format!("{stem}.rs"));
            fs::write(&path, source).unwrap();
            Case {
                group: "demo".into(),
                stem: stem.into(),
                source: path,
            }
        }

        fn check(&self, case: &Case) -> Outcome {
            check_case(case, &self.derive, &self.paths, &self.config)
        }
    }

    impl Drop for Fixture {
        fn drop(&mut self) {
            let _ = fs::remove_dir_all(&self.root);
        }
    }

    const TYPE_ERROR: &str = "pub fn f() -> u8 { \"no\" }\n";

    #[test]
    fn bless_creates_then_updates_and_plain_runs_compare() {
        let mut fx = Fixture::new("bless");
        let case = fx.case("type-error", TYPE_ERROR);
        assert!(matches!(
            fx.check(&case),
            Outcome::MissingExpectation { .. }
        ));
        assert!(
            !case.expected_path().exists(),
            "a plain run must not write expectations"
        );

        fx.config.bless = true;
        assert_eq!(fx.check(&case), Outcome::Blessed { created: true });
        let stored = fs::read_to_string(case.expected_path()).unwrap();
        assert!(
            stored.contains("error[E0308]: mismatched types"),
            "{stored}"
        );
        assert!(
            stored.contains("--> $DIR/type-error.rs:1:20"),
            "paths are normalized: {stored}"
        );
        assert!(!stored.contains(&fx.root.display().to_string()), "{stored}");

        fx.config.bless = false;
        assert_eq!(fx.check(&case), Outcome::Matched);

        fs::write(
            case.expected_path(),
            stored.replace("mismatched types", "other words"),
        )
        .unwrap();
        match fx.check(&case) {
            Outcome::Mismatch { expected, actual } => {
                let shown = diff::unified(&expected, &actual);
                assert!(
                    shown.contains("-error[E0308]: other words\n+error[E0308]: mismatched types\n"),
                    "{shown}"
                );
            }
            other => panic!("expected a mismatch, got {other:?}"),
        }
        fx.config.bless = true;
        assert_eq!(fx.check(&case), Outcome::Blessed { created: false });
        assert_eq!(fs::read_to_string(case.expected_path()).unwrap(), stored);
    }

    #[test]
    fn trailing_blanks_in_stored_expectations_do_not_matter() {
        let mut fx = Fixture::new("blanks");
        let case = fx.case("t", TYPE_ERROR);
        fx.config.bless = true;
        fx.check(&case);
        let stored = fs::read_to_string(case.expected_path()).unwrap();
        let padded: String = stored.lines().map(|l| format!("{l}  \r\n")).collect();
        fs::write(case.expected_path(), padded).unwrap();
        fx.config.bless = false;
        assert_eq!(fx.check(&case), Outcome::Matched);
    }

    #[test]
    fn a_case_that_compiles_fails_even_when_blessing() {
        let mut fx = Fixture::new("clean");
        fx.config.bless = true;
        let case = fx.case("fine", "pub struct Fine;\n");
        assert!(matches!(fx.check(&case), Outcome::CompiledCleanly { .. }));
        assert!(!case.expected_path().exists());
    }

    #[test]
    fn cases_are_checked_in_parallel_and_reported_in_order() {
        let mut fx = Fixture::new("parallel");
        fx.config.jobs = 3;
        let cases: Vec<Case> = (0..5)
            .map(|i| {
                if i % 2 == 0 {
                    fx.case(&format!("c{i}"), TYPE_ERROR)
                } else {
                    fx.case(&format!("c{i}"), "pub fn ok() {}\n")
                }
            })
            .collect();
        let outcomes = check_all(&cases, &fx.derive, &fx.paths, &fx.config);
        let labels: Vec<&str> = outcomes.iter().map(Outcome::label).collect();
        assert_eq!(
            labels,
            [
                "NO-STDERR",
                "COMPILED",
                "NO-STDERR",
                "COMPILED",
                "NO-STDERR"
            ]
        );
    }

    #[cfg(unix)]
    #[test]
    fn a_hanging_compiler_is_stopped() {
        let mut fx = Fixture::new("hang");
        let script = fx.root.join("slow-rustc");
        fs::write(&script, "#!/bin/sh\nexec sleep 30\n").unwrap();
        make_executable(&script);
        fx.config.rustc = script;
        fx.config.timeout = Duration::from_millis(300);
        let case = fx.case("slow", TYPE_ERROR);
        let started = Instant::now();
        match fx.check(&case) {
            Outcome::Broken(why) => assert!(why.contains("did not finish"), "{why}"),
            other => panic!("expected a timeout, got {other:?}"),
        }
        assert!(started.elapsed() < Duration::from_secs(10));
    }

    #[cfg(unix)]
    fn make_executable(path: &Path) {
        use std::os::unix::fs::PermissionsExt;
        fs::set_permissions(path, fs::Permissions::from_mode(0o755)).unwrap();
    }
}
