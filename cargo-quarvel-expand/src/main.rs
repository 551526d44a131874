//! `cargo quarvel-expand`: shows the code that quarvel's `Error` derive
//! writes, without going through rustc.
//!
//! ```text
//! cargo quarvel-expand [--no-rustfmt] [CRATE_FOLDER | FILE | -]
//! ```
//!
//! - With no argument, or with a folder (or its `Cargo.toml`): every item of
//!   that crate's sources whose derive list names `Error` or `quarvel::Error`
//!   is expanded. Each item's code follows a header comment
//!   `// src/errors.rs:12` (the file and the item's first line), and the
//!   code is laid out by rustfmt when it is installed.
//! - With a file, or `-` for standard input: that file's items, without
//!   headers, separated by blank lines.
//!
//! Diagnostics of rejected items go to standard error as
//! `file:line:col: error: message`, with the source line and a caret
//! underline. The exit status is 0 when every item expanded, 1 when a
//! diagnostic was printed, and 2 when an input could not be read or lexed or
//! the arguments were wrong.
//!
//! Installed with `cargo install --path cargo-quarvel-expand` from a checkout
//! of the repository, it runs as `cargo quarvel-expand`; in the repository,
//! `cargo run -p cargo-quarvel-expand -- FILE` runs it without installing.

mod core;
mod layout;
mod sources;

use std::env;
use std::fs;
use std::io::{self, Read, Write};
use std::path::{Path, PathBuf};
use std::process;

use crate::core::{Expansion, Kind};

const USAGE: &str = "usage: cargo quarvel-expand [--no-rustfmt] [CRATE_FOLDER | FILE | -]";
const HELP: &str = "\
Shows the code that quarvel's Error derive writes.

With no argument, or with a crate's folder, expands every item of the crate's
sources that derives `Error` or `quarvel::Error`, under `// file:line` headers.
With a file (or `-` for standard input), expands the items of that file.

Options:
  --no-rustfmt   keep the expander's own layout even when rustfmt is installed
  -h, --help     print this help
  -V, --version  print the version

Exit status: 0 every item expanded, 1 a diagnostic was printed, 2 an input
could not be read or lexed, or the arguments were wrong.";

/// Exit status for unreadable or unlexable input and for wrong arguments.
const INPUT_FAILURE: i32 = 2;

struct Options {
    use_rustfmt: bool,
    target: Option<String>,
}

fn main() {
    let status = match parse_args(env::args().skip(1).collect()) {
        Ok(Some(options)) => run(&options),
        Ok(None) => 0,
        Err(message) => {
            eprintln!("{message}\n{USAGE}");
            INPUT_FAILURE
        }
    };
    process::exit(status);
}

/// `None` when the arguments asked for the help or the version only.
fn parse_args(mut args: Vec<String>) -> Result<Option<Options>, String> {
    // `cargo quarvel-expand ARGS` runs `cargo-quarvel-expand quarvel-expand ARGS`.
    if args.first().is_some_and(|a| a == "quarvel-expand") {
        args.remove(0);
    }
    let mut options = Options {
        use_rustfmt: true,
        target: None,
    };
    for arg in args {
        match arg.as_str() {
            "-h" | "--help" => {
                println!("{HELP}\n\n{USAGE}");
                return Ok(None);
            }
            "-V" | "--version" => {
                println!("cargo-quarvel-expand {}", env!("CARGO_PKG_VERSION"));
                return Ok(None);
            }
            "--no-rustfmt" => options.use_rustfmt = false,
            _ if arg.starts_with('-') && arg != "-" => {
                return Err(format!("unknown option `{arg}`"))
            }
            _ if options.target.is_some() => return Err("more than one input given".to_owned()),
            _ => options.target = Some(arg),
        }
    }
    Ok(Some(options))
}

fn run(options: &Options) -> i32 {
    match options.target.as_deref() {
        Some("-") => match read_stdin() {
            Ok(text) => expand_one_file("<stdin>", &text, options),
            Err(e) => input_failure(&format!("cannot read standard input: {e}")),
        },
        Some(path) if Path::new(path).is_file() && !is_manifest(Path::new(path)) => {
            match fs::read_to_string(path) {
                Ok(text) => expand_one_file(path, &text, options),
                Err(e) => input_failure(&format!("cannot read {path}: {e}")),
            }
        }
        Some(path) => {
            let path = Path::new(path);
            if !path.exists() {
                return input_failure(&format!(
                    "cannot read {}: no such file or folder",
                    path.display()
                ));
            }
            let folder = if is_manifest(path) {
                path.parent().unwrap_or(path)
            } else {
                path
            };
            expand_crate(folder, options)
        }
        None => expand_crate(Path::new("."), options),
    }
}

fn is_manifest(path: &Path) -> bool {
    path.file_name().is_some_and(|name| name == "Cargo.toml")
}

fn read_stdin() -> io::Result<String> {
    let mut text = String::new();
    io::stdin().read_to_string(&mut text)?;
    Ok(text)
}

fn input_failure(message: &str) -> i32 {
    eprintln!("quarvel-expand: {message}");
    INPUT_FAILURE
}

/// File mode: the items' code separated by blank lines, as quarvel-expand
/// prints it.
fn expand_one_file(name: &str, text: &str, options: &Options) -> i32 {
    let expansion = match core::expand_file(name, text) {
        Ok(expansion) => expansion,
        Err(message) => return input_failure(&message),
    };
    let code = collect_code(&expansion, |_| String::new());
    // A closed standard output (`| head`) ends the output, not the status.
    let _ = print_code(&code, options);
    expansion.status
}

/// Crate mode: the code of every file with `// file:line` headers, one file
/// after the other.
fn expand_crate(start: &Path, options: &Options) -> i32 {
    let absolute = env::current_dir().map_or_else(|_| start.to_path_buf(), |cwd| cwd.join(start));
    let Some(root) = sources::package_root(&absolute) else {
        return input_failure(&format!("no Cargo.toml in {} or above it", start.display()));
    };
    let files = match sources::rust_files(&root) {
        Ok(files) => files,
        Err(e) => {
            return input_failure(&format!(
                "cannot list the sources of {}: {e}",
                root.display()
            ))
        }
    };
    let mut status = 0;
    let mut items = 0;
    let mut printed = false;
    for file in &files {
        let shown = shown_path(file);
        let Ok(text) = fs::read_to_string(file) else {
            status = status.max(input_failure(&format!("cannot read {shown}")));
            continue;
        };
        // Files that cannot derive `Error` need no lexing.
        if !text.contains("Error") {
            continue;
        }
        let expansion = match core::expand_file(&shown, &text) {
            Ok(expansion) => expansion,
            Err(message) => {
                status = status.max(input_failure(&message));
                continue;
            }
        };
        status = status.max(expansion.status);
        items += expansion
            .events
            .iter()
            .filter(|e| e.kind == Kind::Code)
            .count();
        let code = collect_code(&expansion, |line| format!("// {shown}:{line}\n"));
        if code.is_empty() {
            continue;
        }
        let separated = !printed || write_out("\n").is_ok();
        printed = true;
        if !separated || print_code(&code, options).is_err() {
            break; // standard output was closed (`| head`)
        }
    }
    if items == 0 && status == 0 {
        eprintln!(
            "quarvel-expand: no item derives `Error` in {}",
            shown_path(&root)
        );
    }
    status
}

/// The file as the user would type it: relative to the current folder when
/// it is below it.
fn shown_path(path: &Path) -> String {
    let relative = env::current_dir()
        .ok()
        .and_then(|cwd| path.strip_prefix(cwd).ok().map(PathBuf::from));
    match relative {
        Some(p) if p.as_os_str().is_empty() => ".".to_owned(),
        Some(p) => p.display().to_string(),
        None => path.display().to_string(),
    }
}

/// The code of the expansion, each item after `header(line)` and separated
/// from the one before by a blank line. Diagnostics are printed to standard
/// error on the way, in source order.
fn collect_code(expansion: &Expansion, header: impl Fn(u32) -> String) -> String {
    let mut code = String::new();
    for event in &expansion.events {
        match event.kind {
            Kind::Code => {
                if !code.is_empty() {
                    code.push('\n');
                }
                code.push_str(&header(event.line));
                code.push_str(&event.text);
            }
            Kind::Diagnostic => {
                let _ = io::stdout().flush();
                eprint!("{}", event.text);
            }
        }
    }
    code
}

fn print_code(code: &str, options: &Options) -> io::Result<()> {
    if code.is_empty() {
        return Ok(());
    }
    let formatted = if options.use_rustfmt {
        layout::rustfmt(code)
    } else {
        None
    };
    write_out(formatted.as_deref().unwrap_or(code))
}

fn write_out(text: &str) -> io::Result<()> {
    let mut out = io::stdout().lock();
    out.write_all(text.as_bytes())?;
    out.flush()
}
