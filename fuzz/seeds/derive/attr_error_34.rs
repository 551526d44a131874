#[error("x")] struct E<'a>(#[source] &'a X);
