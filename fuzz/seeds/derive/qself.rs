#[error("{a} {b}")]
pub struct E<T: Tr, X> { a: <T as Tr>::Out, b: <X as Tr<T>>::Out, #[source] c: T::Assoc, d: fn(T) -> T, e: Box<dyn Fn(T) + Send>, f: [T; 4], g: (T, X), h: impl Tr }
