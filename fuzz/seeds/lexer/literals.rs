r#"raw "" string"# r##"two # "# hashes"## br"bytes" b"\x00\\" c"cstr" cr#"c raw"# "multi
line \
 string" 1u8 0x1F_u64 1.5e-3f32 0b1010 0o777 1e10 2. 1.0.foo 1..2 r#type r#match ident_ünïcode