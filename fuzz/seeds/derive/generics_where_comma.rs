#[error("{0}")]
pub struct E<T>(T) where T: Clone,;
