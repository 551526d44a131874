pub enum E {
    #[error("io")]
    Io(#[from] std::io::Error, Backtrace),
    #[error("fmt")]
    Fmt(#[from] Option<std::fmt::Error>),
    #[error("other {0}")]
    Other(#[from] #[backtrace] Box<dyn std::error::Error + Send + Sync + 'static>),
}
