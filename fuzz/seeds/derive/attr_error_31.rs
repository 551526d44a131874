#[error("x")] struct E(#[from] X, #[from] Y);
