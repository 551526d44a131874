// A rejected generic declaration keeps its bounds, and its defaults are
// dropped from the placeholder impls, which still serve every use below.
use quarvel::Error;

#[derive(Error, Debug)]
#[error(transparent, extra)]
pub struct Wrapper<'a, T: std::fmt::Debug + 'a = String, const N: usize = 1>
where
    T: Send,
{
    pub inner: &'a [T; N],
}

pub fn as_dyn<'a, T: std::fmt::Debug + Send + 'a>(e: &'a Wrapper<'a, T, 2>) -> &'a (dyn std::error::Error + 'a) {
    e
}

pub fn message(e: &Wrapper<'_, String>) -> String {
    e.to_string()
}
