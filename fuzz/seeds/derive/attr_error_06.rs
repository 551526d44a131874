struct E { #[backtrace = 1] a: X }
