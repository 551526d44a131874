#[error("o")]
struct E { #[source] source: ::core::option::Option<Box<dyn std::error::Error + 'static>>, #[backtrace] b: my::Option<'a> }
