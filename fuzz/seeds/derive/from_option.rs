#[error("opt")]
pub struct E {
    #[from]
    source: Option<Inner>,
    #[backtrace]
    trace: Option<Backtrace>,
}
