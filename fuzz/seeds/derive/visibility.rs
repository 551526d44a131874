#[error("v")]
pub(in crate::a::b) struct E { pub(crate) a: u8, pub(super) b: u8, pub(self) c: u8 }
