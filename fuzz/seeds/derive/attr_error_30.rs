#[error("x")] struct E(#[from] X, #[backtrace] Y, Z);
