struct E { #[source(x)] a: X }
