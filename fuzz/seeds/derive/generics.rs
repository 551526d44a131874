#[error{"{inner} {inner:?} {other}"}]
pub struct E<'a, T: Clone + 'static = String, U, const N: usize = 3>
where
    T: Copy,
{
    inner: T,
    other: Option<U>,
    #[source]
    source: Box<Vec<T>>,
    r: &'static [u8; N],
    p: std::marker::PhantomData<&'a ()>,
}
