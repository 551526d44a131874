#[error("a")] #[error("b")] struct E;
