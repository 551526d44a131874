/// Reading a file failed.
#[error("cannot read {path}: {source}")]
pub struct ReadError {
    path: String,
    #[source]
    source: std::io::Error,
}
