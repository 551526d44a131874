pub enum E {
    #[error("a")]
    A,
    B,
}
