#[error::x] #[doc = "ignored"] #[allow(unused)] #[r#error("x")] #[::error("y")] struct E;
