//! Line diff of expected and actual diagnostics, printed as hunks with context.

/// Lines of context kept around each change.
const CONTEXT: usize = 3;

/// Above this many line pairs the table is not built and both texts are shown whole.
const MAX_TABLE_CELLS: usize = 4_000_000;

#[derive(Debug, Clone, Copy, PartialEq, Eq)]
enum Edit<'a> {
    Same(&'a str),
    Removed(&'a str),
    Added(&'a str),
}

/// Renders the difference between `expected` and `actual`: `-` marks expected lines
/// that are missing, `+` actual lines that are new, a space unchanged context.
/// Returns an empty string when the texts have the same lines.
pub fn unified(expected: &str, actual: &str) -> String {
    let old: Vec<&str> = expected.lines().collect();
    let new: Vec<&str> = actual.lines().collect();
    if old == new {
        return String::new();
    }
    let mut out = String::from("--- expected\n+++ actual\n");
    if (old.len() + 1).saturating_mul(new.len() + 1) > MAX_TABLE_CELLS {
        write_whole(&mut out, &old, &new);
        return out;
    }
    let edits = edit_script(&old, &new);
    write_hunks(&mut out, &edits);
    out
}

fn write_whole(out: &mut String, old: &[&str], new: &[&str]) {
    for line in old {
        push_line(out, '-', line);
    }
    for line in new {
        push_line(out, '+', line);
    }
}

fn push_line(out: &mut String, mark: char, line: &str) {
    out.push(mark);
    out.push_str(line);
    out.push('\n');
}

/// Longest-common-subsequence edit script, built from a suffix table.
fn edit_script<'a>(old: &[&'a str], new: &[&'a str]) -> Vec<Edit<'a>> {
    let width = new.len() + 1;
    let mut common = vec![0usize; (old.len() + 1) * width];
    for i in (0..old.len()).rev() {
        for j in (0..new.len()).rev() {
            common[i * width + j] = if old[i] == new[j] {
                common[(i + 1) * width + j + 1] + 1
            } else {
                common[(i + 1) * width + j].max(common[i * width + j + 1])
            };
        }
    }
    let (mut i, mut j) = (0, 0);
    let mut edits = Vec::with_capacity(old.len() + new.len());
    while i < old.len() && j < new.len() {
        if old[i] == new[j] {
            edits.push(Edit::Same(old[i]));
            i += 1;
            j += 1;
        } else if common[(i + 1) * width + j] >= common[i * width + j + 1] {
            edits.push(Edit::Removed(old[i]));
            i += 1;
        } else {
            edits.push(Edit::Added(new[j]));
            j += 1;
        }
    }
    edits.extend(old[i..].iter().map(|l| Edit::Removed(l)));
    edits.extend(new[j..].iter().map(|l| Edit::Added(l)));
    edits
}

/// Writes the changed lines with up to `CONTEXT` unchanged lines around them;
/// longer unchanged stretches are cut and marked with `@@`.
fn write_hunks(out: &mut String, edits: &[Edit<'_>]) {
    let changed: Vec<usize> = edits
        .iter()
        .enumerate()
        .filter(|(_, e)| !matches!(e, Edit::Same(_)))
        .map(|(i, _)| i)
        .collect();
    let mut shown_until = 0usize;
    for (n, &index) in changed.iter().enumerate() {
        let from = index.saturating_sub(CONTEXT).max(shown_until);
        if n == 0 || from > shown_until {
            out.push_str("@@\n");
        }
        let next_change = changed.get(n + 1).copied().unwrap_or(edits.len());
        let to = (index + 1 + CONTEXT).min(next_change).min(edits.len());
        for edit in &edits[from..to] {
            match edit {
                Edit::Same(l) => push_line(out, ' ', l),
                Edit::Removed(l) => push_line(out, '-', l),
                Edit::Added(l) => push_line(out, '+', l),
            }
        }
        shown_until = to;
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn equal_texts_have_no_diff() {
        assert_eq!(unified("a\nb\n", "a\nb"), "");
    }

    #[test]
    fn changed_line_is_shown_with_its_context() {
        let expected = "1\n2\n3\n4\n5\n6\n7\n8\n9\n";
        let actual = "1\n2\n3\n4\nFIVE\n6\n7\n8\n9\n";
        assert_eq!(
            unified(expected, actual),
            "--- expected\n+++ actual\n@@\n 2\n 3\n 4\n-5\n+FIVE\n 6\n 7\n 8\n"
        );
    }

    #[test]
    fn distant_changes_get_separate_hunks_and_near_ones_share_one() {
        let old: Vec<String> = (0..20).map(|i| i.to_string()).collect();
        let mut new = old.clone();
        new[1] = "x".into();
        new[3] = "y".into();
        new[18] = "z".into();
        let diff = unified(&old.join("\n"), &new.join("\n"));
        assert_eq!(diff.matches("@@").count(), 2, "{diff}");
        assert!(diff.contains("-1\n+x\n 2\n-3\n+y\n"), "{diff}");
        assert!(diff.contains("-18\n+z\n 19\n"), "{diff}");
        assert!(!diff.contains(" 10\n"), "{diff}");
    }

    #[test]
    fn added_and_removed_tails() {
        assert_eq!(
            unified("a\n", "a\nb\nc\n"),
            "--- expected\n+++ actual\n@@\n a\n+b\n+c\n"
        );
        assert_eq!(
            unified("a\nb\n", ""),
            "--- expected\n+++ actual\n@@\n-a\n-b\n"
        );
    }
}
