struct E { #[backtrace] #[backtrace] b: Y }
