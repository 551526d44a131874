#[error("x")] struct E { #[from(x)] #[from = x] #[from] a: X }
