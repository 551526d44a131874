struct E { #[backtrace[x]] a: X }
