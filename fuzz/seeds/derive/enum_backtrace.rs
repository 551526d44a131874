pub enum E {
    #[error("a")]
    A { backtrace: Backtrace },
    #[error("b")]
    B { #[source] #[backtrace] inner: Inner },
    #[error("c")]
    C { #[source] s: Inner, #[backtrace] b: Option<Backtrace> },
    #[error("d")]
    D { source: Inner, backtrace: std::backtrace::Backtrace },
    #[error("e")]
    W,
}
