#[error("x")]
pub enum E<'a> {
    #[error(transparent)]
    A(X, Y),
    #[error(transparent)]
    B(#[source] X),
    C(#[from] std::io::Error),
    D(#[from] std::io::Error),
    E(#[source] &'a Inner),
    F(#[source] Wrapper<'a>, #[source] Vec<Wrapper<'a>>),
    G(#[from] X, String),
}
