#[error(transparent)] #[error(transparent)] struct E(X);
