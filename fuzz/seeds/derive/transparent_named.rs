#[error(transparent)]
pub struct E<T> { inner: T }
