struct E(#[error("x")] X);
