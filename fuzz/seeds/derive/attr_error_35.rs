#[error("x")] struct E<'a>(#[from] Option<Wrapper<'a>>);
