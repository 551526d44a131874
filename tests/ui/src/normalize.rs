//! Turns rustc's diagnostics into a text that is the same on every checkout:
//! machine-specific paths become placeholders and trailing blanks are dropped.

/// Paths to replace, longest first, each with the placeholder that stands for it.
#[derive(Debug, Clone, Default)]
pub struct Placeholders {
    pairs: Vec<(String, &'static str)>,
}

impl Placeholders {
    /// `case_dir` becomes `$DIR`, `workspace` becomes `$WORKSPACE`, and the
    /// standard library's sources under `sysroot` become `$RUST`.
    pub fn new(case_dir: &str, workspace: &str, sysroot: Option<&str>) -> Placeholders {
        let mut pairs = vec![
            (trim_slash(case_dir), "$DIR"),
            (trim_slash(workspace), "$WORKSPACE"),
        ];
        if let Some(sysroot) = sysroot {
            pairs.push((
                format!("{}/lib/rustlib/src/rust", trim_slash(sysroot)),
                "$RUST",
            ));
        }
        pairs.retain(|(path, _)| !path.is_empty());
        // The case directory lies inside the workspace: replace the longer path first.
        pairs.sort_by_key(|(path, _)| std::cmp::Reverse(path.len()));
        Placeholders { pairs }
    }

    /// The normalized form of `text`.
    pub fn apply(&self, text: &str) -> String {
        let mut out = String::with_capacity(text.len() + 1);
        for line in text.lines() {
            let mut line = line.trim_end().to_string();
            for (path, placeholder) in &self.pairs {
                line = replace_path(&line, path, placeholder);
            }
            out.push_str(&replace_rustc_source_dir(&line));
            out.push('\n');
        }
        out
    }
}

fn trim_slash(path: &str) -> String {
    path.trim_end_matches('/').to_string()
}

/// Replaces `path` where it stands as a whole path or a path prefix (followed by
/// `/`, `:` or the end of a word), so `/a/b` does not eat into `/a/bc`.
fn replace_path(line: &str, path: &str, placeholder: &str) -> String {
    let mut out = String::with_capacity(line.len());
    let mut rest = line;
    while let Some(at) = rest.find(path) {
        let after = &rest[at + path.len()..];
        let ends_path = after.chars().next().map_or(true, |c| {
            matches!(c, '/' | ':' | ' ' | '\'' | '`' | '"' | ')')
        });
        out.push_str(&rest[..at]);
        out.push_str(if ends_path { placeholder } else { path });
        rest = after;
    }
    out.push_str(rest);
    out
}

/// Standard-library paths that rustc records as `/rustc/<commit hash>/library/...`
/// name the compiler build; they become `$RUST/library/...`.
fn replace_rustc_source_dir(line: &str) -> String {
    const PREFIX: &str = "/rustc/";
    let mut out = String::with_capacity(line.len());
    let mut rest = line;
    while let Some(at) = rest.find(PREFIX) {
        let after = &rest[at + PREFIX.len()..];
        let hash_len = after.chars().take_while(char::is_ascii_hexdigit).count();
        out.push_str(&rest[..at]);
        if hash_len >= 7 && after[hash_len..].starts_with('/') {
            out.push_str("$RUST");
            rest = &after[hash_len..];
        } else {
            out.push_str(PREFIX);
            rest = after;
        }
    }
    out.push_str(rest);
    out
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn replaces_machine_paths_with_placeholders() {
        let p = Placeholders::new(
            "/w/repo/tests/ui/cases/attr/",
            "/w/repo",
            Some("/home/u/.rustup/toolchains/stable"),
        );
        let raw = "error: bad  \n --> /w/repo/tests/ui/cases/attr/one.rs:3:10\n\
                   note: in /w/repo/quarvel/src/lib.rs:1:1\n\
                   ::: /home/u/.rustup/toolchains/stable/lib/rustlib/src/rust/library/core/src/fmt/mod.rs:10:1\n\
                   ::: /rustc/0123456789abcdef0123456789abcdef01234567/library/core/src/fmt/mod.rs:10:1\n";
        assert_eq!(
            p.apply(raw),
            "error: bad\n --> $DIR/one.rs:3:10\nnote: in $WORKSPACE/quarvel/src/lib.rs:1:1\n\
             ::: $RUST/library/core/src/fmt/mod.rs:10:1\n::: $RUST/library/core/src/fmt/mod.rs:10:1\n"
        );
    }

    #[test]
    fn leaves_lookalike_paths_and_text_alone() {
        let p = Placeholders::new("/w/a", "/w", None);
        assert_eq!(
            p.apply("/w/ab/x.rs and /w/a/x.rs /w/a"),
            "$WORKSPACE/ab/x.rs and $DIR/x.rs $DIR\n"
        );
        assert_eq!(p.apply("/w/abc"), "$WORKSPACE/abc\n");
        assert_eq!(p.apply("/wx/a/x.rs"), "/wx/a/x.rs\n");
        assert_eq!(
            p.apply("see /rustc/xyz/ and /rustc/abc/"),
            "see /rustc/xyz/ and /rustc/abc/\n"
        );
    }

    #[test]
    fn output_ends_in_exactly_one_newline_per_line() {
        let p = Placeholders::new("/d", "/w", None);
        assert_eq!(p.apply("a\r\nb"), "a\nb\n");
        assert_eq!(p.apply(""), "");
    }
}
