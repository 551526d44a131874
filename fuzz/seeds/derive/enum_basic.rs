pub enum LoadError {
    #[error("cannot read {path}")]
    Read { path: String, #[source] cause: std::io::Error },
    #[error(transparent)]
    Parse(#[from] ParseError),
    #[error("unit")]
    Unit,
}
