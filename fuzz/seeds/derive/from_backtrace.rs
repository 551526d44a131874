#[error("io")]
pub struct E {
    #[from]
    source: std::io::Error,
    backtrace: std::backtrace::Backtrace,
}
