#[error["bracketed {0}"]]
pub struct E(#[backtrace] Backtrace, u8);
