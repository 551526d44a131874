#[error(r#"raw "{0}" \n {1:?}"#)]
struct E(u8, u8);
