#[error("x")] struct E(#[from] #[backtrace] X, Backtrace);
