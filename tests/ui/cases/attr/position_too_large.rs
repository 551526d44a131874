// A tuple-field shorthand beyond the range of u32: the error points at the literal.
use quarvel::Error;

#[derive(Error, Debug)]
#[error("value {}", .4294967296)]
pub struct TooLarge(pub u8);
