#[error] struct E;
