//! Which files make up a crate: its folder and the Rust sources below it.

use std::fs;
use std::io;
use std::path::{Path, PathBuf};

/// The package folder for `start`: the nearest folder at or above it that
/// holds a `Cargo.toml`.
pub fn package_root(start: &Path) -> Option<PathBuf> {
    start
        .ancestors()
        .find(|dir| dir.join("Cargo.toml").is_file())
        .map(Path::to_path_buf)
}

/// Every `.rs` file below `root`, sorted. Skipped: `target` folders, hidden
/// folders, and folders of other packages (with their own `Cargo.toml`),
/// unless `root`'s manifest is a workspace without a package of its own,
/// whose member packages are then all included.
pub fn rust_files(root: &Path) -> io::Result<Vec<PathBuf>> {
    let manifest = fs::read_to_string(root.join("Cargo.toml"))?;
    let include_packages = !declares_package(&manifest);
    let mut files = Vec::new();
    let mut pending = vec![root.to_path_buf()];
    while let Some(dir) = pending.pop() {
        for entry in fs::read_dir(&dir)? {
            let path = entry?.path();
            if path.is_dir() {
                if is_scanned_folder(&path, include_packages) {
                    pending.push(path);
                }
            } else if path.extension().is_some_and(|e| e == "rs") {
                files.push(path);
            }
        }
    }
    files.sort();
    Ok(files)
}

fn is_scanned_folder(dir: &Path, include_packages: bool) -> bool {
    let name = dir
        .file_name()
        .map(|n| n.to_string_lossy())
        .unwrap_or_default();
    if name == "target" || name.starts_with('.') {
        return false;
    }
    include_packages || !dir.join("Cargo.toml").is_file()
}

/// Whether a manifest has a `[package]` table.
fn declares_package(manifest: &str) -> bool {
    manifest.lines().any(|line| line.trim() == "[package]")
}

#[cfg(test)]
mod tests {
    use super::*;

    struct Tree(PathBuf);

    impl Tree {
        fn new(name: &str, files: &[&str]) -> Tree {
            let root =
                std::env::temp_dir().join(format!("quarvel-expand-{name}-{}", std::process::id()));
            let _ = fs::remove_dir_all(&root);
            for file in files {
                let (path, text) = file.split_once('=').unwrap_or((file, ""));
                let path = root.join(path);
                fs::create_dir_all(path.parent().unwrap()).unwrap();
                fs::write(path, text).unwrap();
            }
            Tree(root)
        }

        fn listed(&self) -> Vec<String> {
            rust_files(&self.0)
                .unwrap()
                .iter()
                .map(|f| {
                    f.strip_prefix(&self.0)
                        .unwrap()
                        .to_string_lossy()
                        .replace('\\', "/")
                })
                .collect()
        }
    }

    impl Drop for Tree {
        fn drop(&mut self) {
            let _ = fs::remove_dir_all(&self.0);
        }
    }

    #[test]
    fn a_package_lists_its_own_sources_only() {
        let tree = Tree::new(
            "package",
            &[
                "Cargo.toml=[package]\nname = \"a\"",
                "src/lib.rs",
                "src/errors/mod.rs",
                "tests/t.rs",
                "build.rs",
                "README.md",
                "target/debug/build/out.rs",
                ".git/hooks/x.rs",
                "nested/Cargo.toml=[package]",
                "nested/src/lib.rs",
            ],
        );
        assert_eq!(
            tree.listed(),
            ["build.rs", "src/errors/mod.rs", "src/lib.rs", "tests/t.rs"]
        );
        assert_eq!(
            package_root(&tree.0.join("src/errors")),
            Some(tree.0.clone())
        );
    }

    #[test]
    fn a_workspace_without_a_package_lists_its_members() {
        let tree = Tree::new(
            "workspace",
            &[
                "Cargo.toml=[workspace]\nmembers = [\"a\", \"b\"]",
                "a/Cargo.toml=[package]",
                "a/src/lib.rs",
                "b/Cargo.toml=[package]",
                "b/src/main.rs",
                "a/target/x.rs",
            ],
        );
        assert_eq!(tree.listed(), ["a/src/lib.rs", "b/src/main.rs"]);
    }
}
