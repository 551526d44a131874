#[error("x")] struct E(#[source] X, #[source] Y);
