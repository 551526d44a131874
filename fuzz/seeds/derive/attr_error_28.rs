#[error("x")] struct E(#[from] X, #[source] Y);
