#[error(transparent)]
pub struct E(#[from] std::io::Error);
