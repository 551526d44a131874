struct E { #[from] #[from] a: X }
