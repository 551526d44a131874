#[from]
#[source]
#[backtrace]
#[error(transparent)]
#[error("both")]
pub struct E(#[error(transparent)] A, #[error("x")] B, #[from] C, #[source] D);
