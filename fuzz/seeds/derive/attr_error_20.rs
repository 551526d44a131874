enum E { #[error(transparent)] #[error("x")] A(X) }
