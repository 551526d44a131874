#[error("enum level {0:?}")]
pub enum E<T> {
    A(T),
    #[error("own {x}")]
    B { x: T },
    C,
}
