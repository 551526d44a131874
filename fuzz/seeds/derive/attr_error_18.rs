#[error("a", .99999999999)] struct E(u8);
