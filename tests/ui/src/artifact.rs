//! Building the `quarvel` crate once and finding its library among cargo's messages.

use std::path::{Path, PathBuf};
use std::process::Command;

use crate::json::{self, Json};
use crate::Config;

/// What a case needs to link against the derive.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct Derive {
    /// `libquarvel-<hash>.rlib`, passed as `--extern quarvel=`.
    pub rlib: PathBuf,
    /// The directory holding it and the proc-macro library it re-exports.
    pub deps_dir: PathBuf,
}

/// Runs `cargo build -p quarvel --message-format=json` in the workspace.
pub fn build_quarvel(config: &Config) -> Result<Derive, String> {
    let manifest = config.workspace.join("Cargo.toml");
    let output = Command::new(&config.cargo)
        .args([
            "build",
            "-p",
            "quarvel",
            "--message-format=json",
            "--manifest-path",
        ])
        .arg(&manifest)
        .output()
        .map_err(|e| format!("cannot run {}: {e}", config.cargo.display()))?;
    let stdout = String::from_utf8_lossy(&output.stdout);
    if !output.status.success() {
        return Err(format!(
            "`cargo build -p quarvel` failed ({}):\n{}{}",
            output.status,
            String::from_utf8_lossy(&output.stderr),
            rendered_compiler_messages(&stdout)
        ));
    }
    find_artifact(&stdout, "quarvel").ok_or_else(|| {
        format!("`cargo build -p quarvel` succeeded but reported no rlib for `quarvel`; its output was:\n{stdout}")
    })
}

/// Finds the rlib of the library target `crate_name` in cargo's JSON messages.
/// Lines that are not JSON (cargo may interleave others) are skipped.
pub fn find_artifact(messages: &str, crate_name: &str) -> Option<Derive> {
    let mut found = None;
    for line in messages.lines().filter(|l| l.trim_start().starts_with('{')) {
        let Ok(message) = json::parse(line) else {
            continue;
        };
        if message.get("reason").and_then(Json::as_str) != Some("compiler-artifact") {
            continue;
        }
        let Some(target) = message.get("target") else {
            continue;
        };
        let is_lib = target
            .get("kind")
            .is_some_and(|k| k.as_array().iter().any(|k| k.as_str() == Some("lib")));
        if !is_lib || target.get("name").and_then(Json::as_str) != Some(crate_name) {
            continue;
        }
        let files: Vec<PathBuf> = message
            .get("filenames")
            .map(|f| f.as_array())
            .unwrap_or(&[])
            .iter()
            .filter_map(Json::as_str)
            .map(PathBuf::from)
            .collect();
        if let Some(derive) = derive_from_files(&files) {
            found = Some(derive);
        }
    }
    found
}

/// Cargo lists the rlib where it copies it for users (`target/debug/libquarvel.rlib`)
/// and the metadata where it was built (`target/debug/deps/libquarvel-<hash>.rmeta`).
/// The case needs the deps directory, where the proc-macro library lies too, and
/// the hash-named rlib beside the metadata is the one that belongs to it.
fn derive_from_files(files: &[PathBuf]) -> Option<Derive> {
    let has_extension = |path: &PathBuf, ext: &str| path.extension().is_some_and(|e| e == ext);
    let listed_rlib = files.iter().find(|f| has_extension(f, "rlib"))?;
    let rlib = match files.iter().find(|f| has_extension(f, "rmeta")) {
        Some(rmeta) => rmeta.with_extension("rlib"),
        None => listed_rlib.clone(),
    };
    let parent = rlib.parent().map(Path::to_path_buf).unwrap_or_default();
    let deps_dir = if parent.file_name().is_some_and(|n| n == "deps") {
        parent
    } else {
        parent.join("deps")
    };
    Some(Derive { rlib, deps_dir })
}

/// The `rendered` text of cargo's compiler messages, so a failed build shows
/// rustc's errors and not only JSON.
fn rendered_compiler_messages(messages: &str) -> String {
    let mut out = String::new();
    for line in messages.lines() {
        let Ok(message) = json::parse(line) else {
            continue;
        };
        if message.get("reason").and_then(Json::as_str) != Some("compiler-message") {
            continue;
        }
        if let Some(rendered) = message
            .get("message")
            .and_then(|m| m.get("rendered"))
            .and_then(Json::as_str)
        {
            out.push_str(rendered);
        }
    }
    out
}

#[cfg(test)]
mod tests {
    use super::*;

    const MESSAGES: &str = concat!(
        r#"{"reason":"compiler-artifact","target":{"kind":["proc-macro"],"name":"quarvel_impl"},"filenames":["/t/debug/deps/libquarvel_impl-9.so"]}"#,
        "\n",
        r#"{"reason":"compiler-message","target":{"kind":["lib"],"name":"quarvel"},"message":{"rendered":"warning: x\n"}}"#,
        "\n",
        "   Compiling quarvel v0.1.0\n",
        r#"{"reason":"compiler-artifact","target":{"kind":["lib"],"name":"quarvel"},"filenames":["/t/debug/libquarvel.rlib","/t/debug/deps/libquarvel-1.rmeta"]}"#,
        "\n",
        r#"{"reason":"build-finished","success":true}"#,
        "\n",
    );

    #[test]
    fn picks_the_rlib_of_the_named_library() {
        let derive = find_artifact(MESSAGES, "quarvel").unwrap();
        assert_eq!(
            derive.rlib,
            PathBuf::from("/t/debug/deps/libquarvel-1.rlib")
        );
        assert_eq!(derive.deps_dir, PathBuf::from("/t/debug/deps"));
    }

    #[test]
    fn without_metadata_the_listed_rlib_is_used_with_its_deps_dir() {
        let only_rlib = |path: &str| derive_from_files(&[PathBuf::from(path)]).unwrap();
        assert_eq!(
            only_rlib("/t/debug/libquarvel.rlib"),
            Derive {
                rlib: "/t/debug/libquarvel.rlib".into(),
                deps_dir: "/t/debug/deps".into()
            }
        );
        assert_eq!(
            only_rlib("/t/debug/deps/libquarvel-2.rlib").deps_dir,
            PathBuf::from("/t/debug/deps")
        );
        assert_eq!(
            derive_from_files(&[PathBuf::from("/t/debug/deps/libquarvel-2.rmeta")]),
            None
        );
    }

    #[test]
    fn ignores_other_targets_and_messages() {
        assert_eq!(
            find_artifact(MESSAGES, "quarvel_impl"),
            None,
            "a proc-macro has no rlib"
        );
        assert_eq!(find_artifact(MESSAGES, "e2e"), None);
        assert_eq!(rendered_compiler_messages(MESSAGES), "warning: x\n");
    }
}
