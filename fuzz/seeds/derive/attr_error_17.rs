#[error("a", .0u8)] struct E(u8);
