#[error()] struct E;
