#[error(transparent)]
pub enum E<T> {
    Io(std::io::Error),
    Other(T),
}
