#[error(transparent)] struct E(#[source] X);
