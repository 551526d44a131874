#[error((1))] struct E;
