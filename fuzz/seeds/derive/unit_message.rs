#[error("plain text")]
pub struct E;
