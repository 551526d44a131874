//! The bridge's rebuilding of the core's output records, on records written
//! by hand (see the probe's crate documentation for the words).

use quarvel_bridge_probe::rebuilt;

/// `open` groups around `inner`, as the probe prints them.
fn nested(open: usize, inner: &str) -> String {
    format!("{}{inner}{}", "(".repeat(open), ")".repeat(open))
}

#[test]
fn identifiers_named_again_are_the_identifiers_sent_first() {
    assert_eq!(
        rebuilt!("id:a p:, id:b again:0 again:1 again:0"),
        "a , b a b a"
    );
    assert_eq!(rebuilt!("( id:x ) again:0 lit:1"), "(x) x 1");
    // Named again inside and after groups nested past the depth at which the
    // bridge stops building streams on the Rust stack (32).
    assert_eq!(
        rebuilt!("(*20 id:b (*20 again:0 )*20 )*20 again:0"),
        format!("{} b", nested(20, &format!("b {}", nested(20, "b"))))
    );
    assert_eq!(
        rebuilt!("(*40 id:a again:0 )*40 again:0"),
        format!("{} a", nested(40, "a a"))
    );
}

#[test]
fn deep_groups_keep_their_siblings_and_delimiters() {
    assert_eq!(
        rebuilt!("(*33 id:a ) [ id:b ] { again:0 } )*32 id:c"),
        format!("{} c", nested(32, "(a) [b] {a}"))
    );
    assert_eq!(rebuilt!("(*300 id:z )*300"), nested(300, "z"));
}

#[test]
fn input_trees_are_cloned() {
    assert_eq!(rebuilt!("tree:1 tree:0 ( tree:2 )" ; x y (z)), "y x ((z))");
}

/// Every malformed buffer is refused with its first fault, at any depth.
#[test]
fn malformed_records_are_refused_with_their_first_fault() {
    let unclosed = "error: unclosed group in the output";
    let unbalanced = "error: unbalanced group close in the output";
    let truncated = "error: the output buffer is truncated";
    let cases: &[(&str, &str)] = &[
        (rebuilt!("( id:a"), unclosed),
        (rebuilt!("(*40 id:a"), unclosed),
        (rebuilt!("id:a )"), unbalanced),
        (rebuilt!("(*40 )*41"), unbalanced),
        (rebuilt!("cut"), truncated),
        (rebuilt!("(*35 cut"), truncated),
        (rebuilt!("kind:9"), "error: bad output record kind 9"),
        (
            rebuilt!("(*40 kind:9 )*40"),
            "error: bad output record kind 9",
        ),
        (rebuilt!("p:a"), "error: bad punct character 97"),
        (
            rebuilt!("again:0"),
            "error: identifier 0 is not in the output yet",
        ),
        (
            rebuilt!("(*40 again:1 id:a )*40"),
            "error: identifier 1 is not in the output yet",
        ),
        (
            rebuilt!("tree:5" ; x),
            "error: input tree 5 is out of range",
        ),
        (
            rebuilt!("kind:9 (*40 p:a"),
            "error: bad output record kind 9",
        ),
    ];
    for (got, expected) in cases {
        assert_eq!(got, expected);
    }
}
