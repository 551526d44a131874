#[error(x)] struct E;
