#[error(transparent, x)] struct E(X);
