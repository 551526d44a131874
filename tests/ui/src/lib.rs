//! Compile-fail harness: compiles every case under `cases/<group>/<case>.rs`
//! against the `quarvel` crate and compares rustc's diagnostics with the stored
//! `<case>.stderr`. See README.md beside this crate for adding and blessing cases.

pub mod diff;
pub mod json;
pub mod normalize;

mod artifact;
mod cases;
mod compile;

use std::path::{Path, PathBuf};
use std::process::Command;
use std::time::Duration;

pub use artifact::{find_artifact, Derive};
pub use cases::{discover, Case, Discovery};
pub use compile::{check_case, Outcome};

/// Everything a run needs to know, read once from the environment.
#[derive(Debug, Clone)]
pub struct Config {
    pub workspace: PathBuf,
    pub cases_dir: PathBuf,
    pub cargo: PathBuf,
    pub rustc: PathBuf,
    /// `QUARVEL_BLESS=1`: write the actual diagnostics as the new expectations.
    pub bless: bool,
    /// `QUARVEL_UI_FILTER`: only cases whose `group/case` name contains this text.
    pub filter: Option<String>,
    /// `QUARVEL_UI_JOBS`: cases compiled at the same time.
    pub jobs: usize,
    /// Time one rustc run may take before it counts as hung.
    pub timeout: Duration,
}

const DEFAULT_MAX_JOBS: usize = 8;
const DEFAULT_TIMEOUT: Duration = Duration::from_secs(180);

impl Config {
    /// Reads the configuration for the harness crate at `manifest_dir`
    /// (`tests/ui` inside the workspace).
    pub fn from_env(manifest_dir: &Path) -> Config {
        let workspace = manifest_dir
            .parent()
            .and_then(Path::parent)
            .unwrap_or(manifest_dir)
            .to_path_buf();
        let var = |name: &str| std::env::var(name).ok().filter(|v| !v.is_empty());
        let default_jobs = std::thread::available_parallelism()
            .map_or(1, usize::from)
            .min(DEFAULT_MAX_JOBS);
        let cargo = var("CARGO").map_or_else(|| PathBuf::from("cargo"), PathBuf::from);
        let rustc = var("RUSTC").map_or_else(|| rustc_beside(&cargo), PathBuf::from);
        Config {
            workspace,
            cases_dir: manifest_dir.join("cases"),
            cargo,
            rustc,
            bless: var("QUARVEL_BLESS").is_some_and(|v| v != "0"),
            filter: var("QUARVEL_UI_FILTER"),
            jobs: var("QUARVEL_UI_JOBS")
                .and_then(|v| v.parse().ok())
                .filter(|&n| n > 0)
                .unwrap_or(default_jobs),
            timeout: DEFAULT_TIMEOUT,
        }
    }
}

/// The rustc of the toolchain that `cargo` belongs to, so the cases are compiled by
/// the compiler that built the derive; plain `rustc` when there is none beside it.
fn rustc_beside(cargo: &Path) -> PathBuf {
    let sibling = cargo.with_file_name(format!("rustc{}", std::env::consts::EXE_SUFFIX));
    if cargo
        .parent()
        .is_some_and(|dir| !dir.as_os_str().is_empty())
        && sibling.is_file()
    {
        sibling
    } else {
        PathBuf::from("rustc")
    }
}

/// The `release:` line of `rustc -vV`, e.g. `1.80.0` or `1.82.0-nightly`.
pub fn rustc_release(rustc: &Path) -> Result<String, String> {
    let text = command_stdout(Command::new(rustc).arg("-vV"))?;
    text.lines()
        .find_map(|line| line.strip_prefix("release: "))
        .map(|release| release.trim().to_string())
        .ok_or_else(|| format!("`{} -vV` printed no release line", rustc.display()))
}

/// Stable releases are plain version numbers; nightly, beta and dev builds carry a suffix.
pub fn is_stable_release(release: &str) -> bool {
    !release.is_empty() && release.chars().all(|c| c.is_ascii_digit() || c == '.')
}

/// The toolchain's sysroot, used to hide its location in diagnostics.
pub fn rustc_sysroot(rustc: &Path) -> Option<String> {
    command_stdout(Command::new(rustc).args(["--print", "sysroot"]))
        .ok()
        .map(|s| s.trim().to_string())
}

fn command_stdout(command: &mut Command) -> Result<String, String> {
    let output = command
        .output()
        .map_err(|e| format!("cannot run {command:?}: {e}"))?;
    if !output.status.success() {
        return Err(format!(
            "{command:?} failed: {}",
            String::from_utf8_lossy(&output.stderr)
        ));
    }
    Ok(String::from_utf8_lossy(&output.stdout).into_owned())
}

/// Result of a whole run: one outcome per case, in case order, plus problems
/// with the case layout itself.
#[derive(Debug)]
pub struct Report {
    pub results: Vec<(Case, Outcome)>,
    pub layout_problems: Vec<String>,
}

impl Report {
    pub fn failures(&self) -> usize {
        self.results.iter().filter(|(_, o)| o.is_failure()).count() + self.layout_problems.len()
    }

    /// Human-readable report: one line per case, details for every failure.
    pub fn render(&self) -> String {
        let mut out = String::new();
        for (case, outcome) in &self.results {
            out.push_str(&format!("{:<10} {}\n", outcome.label(), case.name()));
        }
        for (case, outcome) in &self.results {
            if let Some(details) = outcome.details(case) {
                out.push_str(&format!(
                    "\n==== {} ({}) ====\n{details}",
                    case.name(),
                    outcome.label()
                ));
            }
        }
        for problem in &self.layout_problems {
            out.push_str(&format!("\nlayout: {problem}\n"));
        }
        let ok = self.results.len() - self.results.iter().filter(|(_, o)| o.is_failure()).count();
        out.push_str(&format!(
            "\ncompile-fail cases: {ok} ok, {} failing\n",
            self.failures()
        ));
        out
    }
}

/// Builds the derive once, then checks every selected case on a bounded pool of threads.
pub fn run(config: &Config) -> Result<Report, String> {
    let Discovery { cases, orphans } = discover(&config.cases_dir)?;
    let selected: Vec<Case> = match &config.filter {
        Some(text) => cases
            .into_iter()
            .filter(|c| c.name().contains(text.as_str()))
            .collect(),
        None => cases,
    };
    let mut layout_problems: Vec<String> = orphans
        .iter()
        .map(|p| {
            format!(
                "{} has no case `.rs` beside it (rename or delete it)",
                p.display()
            )
        })
        .collect();
    if selected.is_empty() && config.filter.is_none() {
        layout_problems.push(format!(
            "no cases found under {}",
            config.cases_dir.display()
        ));
    }
    if selected.is_empty() {
        return Ok(Report {
            results: Vec::new(),
            layout_problems,
        });
    }
    let derive = artifact::build_quarvel(config)?;
    let placeholders = CasePlaceholders {
        workspace: config.workspace.display().to_string(),
        sysroot: rustc_sysroot(&config.rustc),
    };
    let outcomes = compile::check_all(&selected, &derive, &placeholders, config);
    Ok(Report {
        results: selected.into_iter().zip(outcomes).collect(),
        layout_problems,
    })
}

/// The machine-specific paths hidden in every case's diagnostics.
#[derive(Debug, Clone)]
pub struct CasePlaceholders {
    pub workspace: String,
    pub sysroot: Option<String>,
}
