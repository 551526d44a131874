#[error("{0}")]
pub struct E<'a, const N: usize>(&'a str);
