#[error("{a:?}")]
struct E { a: *const [&'static mut (dyn Tr<Out = u8> + Send); 3], b: !, c: _, d: m!(x), e: for<'a> fn(&'a u8) -> &'a u8, f: (u8,), g: (), h: Option<Option<T>>, i: Vec<[u8; { 3 + N }]> }
