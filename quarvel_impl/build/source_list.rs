//! Reads `core/sources.txt`, the core's source list shared by the build
//! scripts and `CMake`: one path a line, relative to the list's folder; `#`
//! starts a comment line; a `tool:` line is a source built only into the
//! tests and tools (the lexer and the text printer), not into the derive.

use std::fs;
use std::path::{Path, PathBuf};

/// Which lines of the list to take. (Each build script names one variant.)
#[allow(dead_code)]
#[derive(Clone, Copy, PartialEq, Eq)]
pub enum Take {
    /// The derive's sources.
    Derive,
    /// The derive's sources and the `tool:` ones.
    WithTools,
}

/// The listed sources as paths below the list's folder, in list order.
pub fn read(list: &Path, take: Take) -> Result<Vec<PathBuf>, String> {
    let text = match fs::read_to_string(list) {
        Ok(text) => text,
        Err(e) => return Err(format!("error: cannot read {}: {e}", list.display())),
    };
    let dir = list.parent().unwrap_or(list);
    let mut sources = Vec::new();
    for line in text.lines() {
        let line = line.trim();
        if line.is_empty() || line.starts_with('#') {
            continue;
        }
        match line.strip_prefix("tool:") {
            None => sources.push(dir.join(line)),
            Some(tool) if take == Take::WithTools => sources.push(dir.join(tool.trim())),
            Some(_) => {}
        }
    }
    Ok(sources)
}
