#[error("never")]
pub enum Never {}
