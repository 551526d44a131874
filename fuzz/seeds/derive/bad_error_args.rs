pub enum E {
    #[error()]
    A,
    #[error(x)]
    B,
    #[error(transparent, x)]
    C,
    #[error((1))]
    D,
    #[error(transparent)]
    #[error(transparent)]
    F,
    #[error("a")]
    #[error("b")]
    G,
}
