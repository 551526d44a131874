enum E { #[error(transparent)] A }
