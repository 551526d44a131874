#[error(transparent)] struct E(X, Y);
