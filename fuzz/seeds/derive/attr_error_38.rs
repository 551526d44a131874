enum E { #[from] A }
