enum E { #[error(transparent)] A(#[source] X) }
