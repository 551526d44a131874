//! The reader of `core/sources.txt` that the build scripts share.

#[path = "../build/source_list.rs"]
mod source_list;

use source_list::Take;
use std::path::PathBuf;

#[test]
fn derive_sources_leave_out_tools_and_comments() {
    let dir = std::env::temp_dir().join(format!("quarvel-source-list-{}", std::process::id()));
    std::fs::create_dir_all(&dir).unwrap();
    let list = dir.join("sources.txt");
    std::fs::write(
        &list,
        "# comment\nsrc/a.cpp\n\n  src/b.cpp  \ntool:src/lexer.cpp\n",
    )
    .unwrap();

    let derive = source_list::read(&list, Take::Derive).unwrap();
    let with_tools = source_list::read(&list, Take::WithTools).unwrap();
    std::fs::remove_dir_all(&dir).unwrap();

    let under = |names: &[&str]| names.iter().map(|n| dir.join(n)).collect::<Vec<PathBuf>>();
    assert_eq!(derive, under(&["src/a.cpp", "src/b.cpp"]));
    assert_eq!(
        with_tools,
        under(&["src/a.cpp", "src/b.cpp", "src/lexer.cpp"])
    );
    assert!(source_list::read(&dir.join("missing.txt"), Take::Derive)
        .unwrap_err()
        .contains("cannot read"));
}
