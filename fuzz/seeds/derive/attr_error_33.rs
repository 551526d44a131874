#[error("x")] struct E(#[backtrace] X, #[backtrace] Y);
