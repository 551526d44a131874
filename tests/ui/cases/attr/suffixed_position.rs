// A tuple-field shorthand with a suffix: the error points at the literal.
use quarvel::Error;

#[derive(Error, Debug)]
#[error("value {}", .0u8)]
pub struct Suffixed(pub u8);

#[derive(Error, Debug)]
pub enum Nested {
    #[error("value {}", describe(&[.1, .0i32]))]
    Pair(u8, u8),
}

pub fn describe(_: &[&u8]) -> &'static str {
    "pair"
}
