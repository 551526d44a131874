//! A small configuration loader with layered errors.
//!
//! A server reads `key = value` settings from a file. A bad line is a
//! `LineError`, which the loader wraps in a `ConfigError` that names the
//! file and the line, which the program wraps once more in an `AppError`.
//! Each layer keeps the one below it as its `source`, so the report at the
//! top shows the whole chain.
//!
//!     cargo run -p quarvel --example demo               # built-in samples
//!     cargo run -p quarvel --example demo -- a.conf     # your own files
//!
//! With files given, the exit status is 1 when any of them fails to load.

use quarvel::Error;
use std::fmt::Write as _;
use std::io::{self, Write};
use std::num::ParseIntError;
use std::path::{Path, PathBuf};
use std::process::ExitCode;

/// What is wrong with one line of a configuration file.
#[derive(Error, Debug)]
pub enum LineError {
    #[error("expected `key = value`, found {0:?}")]
    Malformed(String),
    #[error("unknown setting `{0}`")]
    UnknownKey(String),
    #[error("`{key}` must be a whole number")]
    NotANumber {
        key: &'static str,
        #[source]
        cause: ParseIntError,
    },
    #[error("`{key}` must be between {min} and {max}, found {value}")]
    OutOfRange {
        key: &'static str,
        value: u64,
        min: u64,
        max: u64,
    },
}

/// Why a configuration file could not be loaded.
#[derive(Error, Debug)]
pub enum ConfigError {
    #[error("cannot read {path}")]
    Read {
        path: PathBuf,
        #[source]
        cause: io::Error,
    },
    #[error("{path}:{line}: invalid setting")]
    Line {
        path: PathBuf,
        line: usize,
        #[source]
        cause: LineError,
    },
    #[error("{path}: the required setting `{0}` is missing", .key)]
    Missing { path: PathBuf, key: &'static str },
}

/// The program's own error: what went wrong, in the user's terms.
#[derive(Error, Debug)]
pub enum AppError {
    #[error("cannot start the server")]
    Config(#[from] ConfigError),
    #[error(transparent)]
    Io(#[from] io::Error),
}

/// The settings the server runs with.
#[derive(Debug, PartialEq, Eq)]
pub struct Config {
    pub host: String,
    pub port: u16,
    pub workers: u16,
}

/// Reads and parses the file at `path`.
fn load_file(path: &Path) -> Result<Config, ConfigError> {
    let text = std::fs::read_to_string(path).map_err(|cause| ConfigError::Read {
        path: path.to_owned(),
        cause,
    })?;
    parse(path, &text)
}

/// Parses `text`, naming `path` in the errors. `host` defaults to
/// `127.0.0.1` and `workers` to 1; `port` is required.
fn parse(path: &Path, text: &str) -> Result<Config, ConfigError> {
    let mut host = None;
    let mut port = None;
    let mut workers = None;
    for (index, raw) in text.lines().enumerate() {
        let line = raw.trim();
        if line.is_empty() || line.starts_with('#') {
            continue;
        }
        let at_line = |cause| ConfigError::Line {
            path: path.to_owned(),
            line: index + 1,
            cause,
        };
        let (key, value) = line
            .split_once('=')
            .ok_or_else(|| at_line(LineError::Malformed(line.to_owned())))?;
        let value = value.trim();
        match key.trim() {
            "host" => host = Some(value.to_owned()),
            "port" => port = Some(number("port", value, 1, u64::from(u16::MAX)).map_err(at_line)?),
            "workers" => workers = Some(number("workers", value, 1, 64).map_err(at_line)?),
            other => return Err(at_line(LineError::UnknownKey(other.to_owned()))),
        }
    }
    Ok(Config {
        host: host.unwrap_or_else(|| "127.0.0.1".to_owned()),
        port: port.ok_or_else(|| ConfigError::Missing {
            path: path.to_owned(),
            key: "port",
        })?,
        workers: workers.unwrap_or(1),
    })
}

/// `value` as a number in `min..=max`.
fn number(key: &'static str, value: &str, min: u64, max: u64) -> Result<u16, LineError> {
    let parsed: u64 = value
        .parse()
        .map_err(|cause| LineError::NotANumber { key, cause })?;
    if !(min..=max).contains(&parsed) {
        return Err(LineError::OutOfRange {
            key,
            value: parsed,
            min,
            max,
        });
    }
    // In range, so it fits: `max` never exceeds `u16::MAX`.
    Ok(u16::try_from(parsed).unwrap_or(u16::MAX))
}

/// Starts the server, or says why it cannot. Here starting only announces
/// the address on `out`; a failed write is an `AppError::Io` as it is.
fn start(config: &Config, out: &mut dyn Write) -> Result<(), AppError> {
    writeln!(
        out,
        "listening on {}:{} with {} worker(s)",
        config.host, config.port, config.workers
    )?;
    Ok(())
}

fn run(config: Result<Config, ConfigError>, out: &mut dyn Write) -> Result<(), AppError> {
    start(&config?, out)
}

/// The error and its chain of sources, one per line.
fn report(error: &dyn std::error::Error) -> String {
    let mut text = format!("error: {error}");
    let mut cause = error.source();
    while let Some(inner) = cause {
        let _ = write!(text, "\n  caused by: {inner}");
        cause = inner.source();
    }
    text
}

const SAMPLES: &[(&str, &str)] = &[
    (
        "server.conf",
        "# production\nhost = 0.0.0.0\nport = 8080\nworkers = 4\n",
    ),
    ("typo.conf", "port = 8080\nwrokers = 4\n"),
    ("port.conf", "host = example.org\nport = 80x\n"),
    ("workers.conf", "port = 8080\nworkers = 500\n"),
    ("noport.conf", "host = example.org\n"),
    ("garbled.conf", "port 8080\n"),
];

fn main() -> ExitCode {
    let files: Vec<PathBuf> = std::env::args_os().skip(1).map(PathBuf::from).collect();
    let mut failed = false;
    if files.is_empty() {
        for (name, text) in SAMPLES {
            show(Path::new(name), |out| {
                run(parse(Path::new(name), text), out)
            });
        }
        let missing = Path::new("does-not-exist/app.conf");
        show(missing, |out| run(load_file(missing), out));
    } else {
        for path in &files {
            failed |= !show(path, |out| run(load_file(path), out));
        }
    }
    if failed {
        ExitCode::FAILURE
    } else {
        ExitCode::SUCCESS
    }
}

/// Prints `name: ` and then what `job` writes, or the report of its error.
/// Returns whether the job succeeded.
fn show(name: &Path, job: impl FnOnce(&mut dyn Write) -> Result<(), AppError>) -> bool {
    let mut out = io::stdout().lock();
    let outcome = write!(out, "{}: ", name.display())
        .map_err(AppError::from)
        .and_then(|()| job(&mut out));
    match outcome {
        Ok(()) => true,
        Err(error) => {
            // A blank line after each report keeps the chains apart.
            let _ = writeln!(out, "{}\n", report(&error));
            false
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    fn chain(name: &str, text: &str) -> String {
        report(&run(parse(Path::new(name), text), &mut Vec::new()).unwrap_err())
    }

    /// A writer that always fails, like a closed pipe.
    struct Closed;

    impl Write for Closed {
        fn write(&mut self, _: &[u8]) -> io::Result<usize> {
            Err(io::Error::new(io::ErrorKind::BrokenPipe, "pipe closed"))
        }
        fn flush(&mut self) -> io::Result<()> {
            Ok(())
        }
    }

    #[test]
    fn a_valid_file_loads_with_defaults() {
        let config = parse(Path::new("a.conf"), "port = 99\n").unwrap();
        assert_eq!(
            config,
            Config {
                host: "127.0.0.1".into(),
                port: 99,
                workers: 1
            }
        );
        let mut out = Vec::new();
        run(Ok(config), &mut out).unwrap();
        assert_eq!(
            String::from_utf8(out).unwrap(),
            "listening on 127.0.0.1:99 with 1 worker(s)\n"
        );
    }

    #[test]
    fn reports_show_every_layer() {
        assert_eq!(
            chain("port.conf", "port = 80x"),
            "error: cannot start the server\n  \
             caused by: port.conf:1: invalid setting\n  \
             caused by: `port` must be a whole number\n  \
             caused by: invalid digit found in string"
        );
        assert_eq!(
            chain("w.conf", "# c\n\nport = 1\nworkers = 0"),
            "error: cannot start the server\n  \
             caused by: w.conf:4: invalid setting\n  \
             caused by: `workers` must be between 1 and 64, found 0"
        );
        assert_eq!(
            chain("n.conf", ""),
            "error: cannot start the server\n  caused by: n.conf: the required setting `port` is missing"
        );
        assert_eq!(
            chain("g.conf", "port 1"),
            "error: cannot start the server\n  \
             caused by: g.conf:1: invalid setting\n  \
             caused by: expected `key = value`, found \"port 1\""
        );
    }

    #[test]
    fn an_unreadable_file_keeps_the_io_error() {
        let error = run(
            load_file(Path::new("/nonexistent/quarvel/x.conf")),
            &mut Vec::new(),
        )
        .unwrap_err();
        let text = report(&error);
        assert!(text.starts_with("error: cannot start the server\n  caused by: cannot read /nonexistent/quarvel/x.conf\n  caused by: "), "{text}");
        let config = std::error::Error::source(&error).unwrap();
        let io = config
            .source()
            .unwrap()
            .downcast_ref::<io::Error>()
            .unwrap();
        assert_eq!(io.kind(), io::ErrorKind::NotFound);
    }

    #[test]
    fn a_failed_write_is_shown_as_the_io_error_itself() {
        let config = parse(Path::new("a.conf"), "port = 1").unwrap();
        let error = run(Ok(config), &mut Closed).unwrap_err();
        assert!(matches!(error, AppError::Io(_)));
        assert_eq!(report(&error), "error: pipe closed");
    }
}
