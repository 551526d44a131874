struct E { #[source] #[source] b: Y }
