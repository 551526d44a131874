struct E(#[error(transparent)] X);
