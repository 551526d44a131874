//! Finding the cases: `<cases dir>/<group>/<case>.rs`, each expecting `<case>.stderr`.

use std::fs;
use std::path::{Path, PathBuf};

/// One compile-fail case.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct Case {
    pub group: String,
    pub stem: String,
    pub source: PathBuf,
}

impl Case {
    /// `group/case`, the name used in reports and by the filter.
    pub fn name(&self) -> String {
        format!("{}/{}", self.group, self.stem)
    }

    pub fn dir(&self) -> &Path {
        self.source.parent().unwrap_or_else(|| Path::new("."))
    }

    /// The stored diagnostics for this case.
    pub fn expected_path(&self) -> PathBuf {
        self.source.with_extension("stderr")
    }

    /// A crate name rustc accepts, whatever characters the file name has.
    pub fn crate_name(&self) -> String {
        let name: String = self
            .stem
            .chars()
            .map(|c| {
                if c.is_ascii_alphanumeric() || c == '_' {
                    c
                } else {
                    '_'
                }
            })
            .collect();
        if name.starts_with(|c: char| c.is_ascii_digit()) || name.is_empty() {
            format!("case_{name}")
        } else {
            name
        }
    }
}

/// The cases found, sorted by group then name, and the `.stderr` files that
/// belong to no case.
#[derive(Debug, Default)]
pub struct Discovery {
    pub cases: Vec<Case>,
    pub orphans: Vec<PathBuf>,
}

pub fn discover(cases_dir: &Path) -> Result<Discovery, String> {
    let mut found = Discovery::default();
    for group_dir in sorted_entries(cases_dir)? {
        if !group_dir.is_dir() {
            continue;
        }
        let group = file_name(&group_dir);
        for path in sorted_entries(&group_dir)? {
            match path.extension().and_then(|e| e.to_str()) {
                Some("rs") => found.cases.push(Case {
                    group: group.clone(),
                    stem: stem(&path),
                    source: path,
                }),
                Some("stderr") if !path.with_extension("rs").is_file() => found.orphans.push(path),
                _ => {}
            }
        }
    }
    Ok(found)
}

fn sorted_entries(dir: &Path) -> Result<Vec<PathBuf>, String> {
    let read = fs::read_dir(dir).map_err(|e| format!("cannot list {}: {e}", dir.display()))?;
    let mut paths = Vec::new();
    for entry in read {
        paths.push(
            entry
                .map_err(|e| format!("cannot list {}: {e}", dir.display()))?
                .path(),
        );
    }
    paths.sort();
    Ok(paths)
}

fn file_name(path: &Path) -> String {
    path.file_name()
        .map(|n| n.to_string_lossy().into_owned())
        .unwrap_or_default()
}

fn stem(path: &Path) -> String {
    path.file_stem()
        .map(|n| n.to_string_lossy().into_owned())
        .unwrap_or_default()
}

#[cfg(test)]
mod tests {
    use super::*;

    fn scratch(name: &str) -> PathBuf {
        let dir = std::env::temp_dir().join(format!("quarvel-ui-{name}-{}", std::process::id()));
        let _ = fs::remove_dir_all(&dir);
        fs::create_dir_all(&dir).unwrap();
        dir
    }

    #[test]
    fn finds_cases_in_order_and_reports_stray_expectations() {
        let root = scratch("discover");
        for (group, file) in [
            ("valid", "b.rs"),
            ("valid", "a.rs"),
            ("valid", "a.stderr"),
            ("attr", "x.rs"),
            ("attr", "gone.stderr"),
            ("attr", "notes.md"),
        ] {
            fs::create_dir_all(root.join(group)).unwrap();
            fs::write(root.join(group).join(file), "").unwrap();
        }
        fs::write(root.join("README.md"), "").unwrap();
        let found = discover(&root).unwrap();
        let names: Vec<String> = found.cases.iter().map(Case::name).collect();
        assert_eq!(names, ["attr/x", "valid/a", "valid/b"]);
        assert_eq!(found.orphans, [root.join("attr").join("gone.stderr")]);
        assert_eq!(
            found.cases[1].expected_path(),
            root.join("valid").join("a.stderr")
        );
        fs::remove_dir_all(&root).unwrap();
    }

    #[test]
    fn missing_cases_dir_is_an_error() {
        assert!(discover(Path::new("/nonexistent/quarvel/cases")).is_err());
    }

    #[test]
    fn crate_names_are_valid_identifiers() {
        let case = |stem: &str| Case {
            group: "g".into(),
            stem: stem.into(),
            source: PathBuf::from(format!("/c/g/{stem}.rs")),
        };
        assert_eq!(case("from-twice").crate_name(), "from_twice");
        assert_eq!(case("2fields").crate_name(), "case_2fields");
        assert_eq!(case("plain_name").crate_name(), "plain_name");
    }
}
