#[error("x")]
pub struct E {
    #[backtrace]
    #[source]
    inner: Inner,
}
