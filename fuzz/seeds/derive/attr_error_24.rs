#[error(transparent)] struct E;
