#[error("{0}", .0x, .1e2, .r#a, .0.1, .a.0)]
pub struct E(u8, u8);
